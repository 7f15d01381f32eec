// The amount picker of the top-ups that offer a list of amounts (an entry
// of DataList.plist mapping whole yuan to display texts): "充值金额" over
// the list in increasing order, standing on the chosen amount; Done shows
// the chosen text and keeps its key, Cancel changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/custom_picker_view.h"

class PickerShadowView;
namespace ui {
class TextField;
class View;
}  // namespace ui

class AmountListPicking : public CustomPickerViewDelegate {
 public:
  // The list's name in DataList.plist.
  explicit AmountListPicking(std::string listName);

  // Shows the chosen amount; never editable.
  std::shared_ptr<ui::TextField> czMoney;
  // The key of the chosen amount: whole yuan as decimal text.
  std::string chargeMoney;
  std::shared_ptr<PickerShadowView> pickerShadowView;

  // The chosen amount in fen: the key's leading whole number of yuan
  // ("30.5" is 30 yuan) times 100.
  std::int64_t chargeFen() const;

  std::optional<std::string> customPickerViewTitle(CustomPickerView&) override;
  platform::Value customPickerSourceArray(CustomPickerView&) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView&, int component) override;
  void customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView&) override;

 protected:
  // Ends editing in `view` and slides the picker up over it; `self` is the
  // screen (this object) as a shared delegate.
  void showAmountPicker(ui::View& view, std::weak_ptr<CustomPickerViewDelegate> self);

 private:
  std::string listName_;
};
