// The large-amount collection "大额收款": the user collects an amount by
// card on their own phone, for a reason picked from a list (the reason
// field never opens a keyboard). The order's description is the user's
// own number and its remark the reason's key.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/custom_picker_view.h"
#include "platform/ui/text_input.h"

class MoneyTextField;
class PickerShadowView;
namespace ui {
class Button;
class Control;
class Label;
}  // namespace ui

class LargeGatherViewController : public OrinViewController,
                                  public ui::TextFieldDelegate,
                                  public CustomPickerViewDelegate {
 public:
  static constexpr const char* kMerchantId = "0002000002";
  static constexpr const char* kMerchantName = "大额收款";
  static constexpr const char* kProductId = "0000000003";

  LargeGatherViewController();

  std::shared_ptr<ui::Label> accountLabel;
  std::shared_ptr<MoneyTextField> moneyTextField;
  std::shared_ptr<ui::TextField> reasonTextField;
  std::shared_ptr<ui::Button> nextBtn;
  // The key of the chosen reason.
  std::string payReason;
  std::shared_ptr<PickerShadowView> pickerShadowView;

  void viewDidLoad() override;
  // A touch on the background ends editing.
  void touchesBegan();
  void nextBtnClick(ui::Control& sender);
  void showPicker();

  // The reason field opens the picker instead of a keyboard.
  bool textFieldShouldBeginEditing(ui::TextField& field) override;

  // ---- Picker ----
  std::optional<std::string> customPickerViewTitle(CustomPickerView&) override;
  platform::Value customPickerSourceArray(CustomPickerView&) override;
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView&, int component) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView&) override;
  void customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView&) override;
};
