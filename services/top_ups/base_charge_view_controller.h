// The count forms' base: the field that shows the chosen item of a
// product's counts (a tap opens the count picker instead of a keyboard)
// and the count field, enabled for a range of counts and limited to it,
// disabled for a single count.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/custom_picker_view.h"
#include "platform/ui/text_input.h"

class NumberTextField;
class PickerShadowView;

class BaseChargeViewController : public OrinViewController,
                                 public CustomPickerViewDelegate,
                                 public ui::TextFieldDelegate {
 public:
  explicit BaseChargeViewController(std::string nibName);

  // Shows the chosen item of the counts ("10" or "1-100").
  std::shared_ptr<ui::TextField> chargeSegmentsTextField;
  // The count.
  std::shared_ptr<NumberTextField> chargeNumTextField;
  // The bounds of the chosen item.
  std::int32_t minValue = 0;
  std::int32_t maxValue = 0;
  std::shared_ptr<PickerShadowView> pickerShadowView;

  void viewDidLoad() override;

  // Ends editing and slides the count picker up.
  void showPickerView();
  // Each item of the comma-separated counts as its own key and value.
  static platform::Value avaliableList(const std::string& amounts);
  // The bounds of an item: a single count fixes the count; "a-b" (either
  // way round) lets it be typed within the range, starting at the smaller.
  void setMinMaxValue(const std::string& item);

  // ---- The count picker (the subclass gives the counts) ----
  std::optional<std::string> customPickerViewTitle(CustomPickerView&) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView&, int component) override;
  void customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView&) override;

  // ---- The fields ----
  // The item field opens the picker and takes no keyboard.
  bool textFieldShouldBeginEditing(ui::TextField& field) override;
  // A field this screen delegates ends as a whole number without blanks.
  bool textFieldShouldEndEditing(ui::TextField& field) override;
};
