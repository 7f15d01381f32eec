/*
 * Runs a form whose count comes from a list of items and, for a range, can then be typed. The item
 * field acts as a button: its request to begin editing opens the picker and is refused. The chosen
 * key goes to setMinMaxValue, which sets the bounds, the count and whether the count can be
 * edited. The item field's text also serves as the picker's current key, so it must stay one of
 * the list's keys.
 */
#include "services/top_ups/base_charge_view_controller.h"

#include <algorithm>

#include "app/widgets/number_text_field.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "services/background_tap.h"

BaseChargeViewController::BaseChargeViewController(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("chargeSegmentsTextField", chargeSegmentsTextField);
  declareOutlet("chargeNumTextField", chargeNumTextField);
}

void BaseChargeViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  // Only the item field gets this screen as its delegate here; a subclass that wants the same
  // handling for another field has to set it itself.
  chargeSegmentsTextField->setDelegate(std::static_pointer_cast<BaseChargeViewController>(shared_from_this()));
  endEditingOnBackgroundTap(*this);
}

void BaseChargeViewController::showPickerView() {
  showListPicker(*view(), pickerShadowView, std::static_pointer_cast<BaseChargeViewController>(shared_from_this()));
}

platform::Value BaseChargeViewController::avaliableList(const std::string& amounts) {
  platform::Value list = platform::Value::object();
  // Key and text are the same, which lets customPickerViewKeyInComponent answer with the text on
  // screen. "10,20,1-100" gives three entries, and a repeated item only one.
  for (const auto& item : platform::text::split(amounts, ",")) list[item] = item;
  return list;
}

void BaseChargeViewController::setMinMaxValue(const std::string& item) {
  const auto dash = item.find('-');
  // An item without a dash is a fixed count: "10" sets both bounds to 10 and locks the count
  // field.
  if (dash == std::string::npos) {
    minValue = maxValue = platform::text::intValue(item);
    chargeSegmentsTextField->setText(item);
    chargeNumTextField->setText(item);
    chargeNumTextField->setEnabled(false);
    return;
  }
  // An earlier single count may have left the field disabled, so a range has to enable it again.
  chargeNumTextField->setEnabled(true);
  const std::int32_t first = platform::text::intValue(item.substr(0, dash));
  const std::int32_t second = platform::text::intValue(item.substr(dash + 1));
  // Sorting the two ends lets "100-1" give the same bounds as "1-100": least 1, most 100.
  minValue = std::min(first, second);
  maxValue = std::max(first, second);
  const std::string least = platform::format("%d", minValue);
  // The count restarts at the lower bound, so a number left from the previous item cannot lie
  // outside the new range.
  chargeNumTextField->setText(least);
  chargeNumTextField->setMinNumber(least);
  chargeNumTextField->setMaxNumber(platform::format("%d", maxValue));
}

std::optional<std::string> BaseChargeViewController::customPickerViewTitle(CustomPickerView&) {
  return std::string("请选择数量");
}

std::optional<std::string> BaseChargeViewController::customPickerViewKeyInComponent(CustomPickerView&, int) {
  return chargeSegmentsTextField->text();
}

void BaseChargeViewController::customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                                          const platform::Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  // Without a choice the item, the bounds and the count all stay as they were.
  if (keys.empty() || !values.is_array() || values.empty()) return;
  chargeSegmentsTextField->setText(platform::asString(values[0]));
  setMinMaxValue(keys.front());
}

void BaseChargeViewController::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

bool BaseChargeViewController::textFieldShouldBeginEditing(ui::TextField& field) {
  if (&field != chargeSegmentsTextField.get()) return true;
  showPickerView();
  // Refusing the edit keeps the keyboard away while the picker is up.
  return false;
}

bool BaseChargeViewController::textFieldShouldEndEditing(ui::TextField& field) {
  // The cast is needed because this class has several bases, and the delegate pointer refers to
  // the TextFieldDelegate part. Fields with another delegate are left as they are.
  if (field.delegate().get() != static_cast<ui::TextFieldDelegate*>(this)) return true;
  const std::string compact = platform::text::replaceAll(field.text(), " ", "");
  // Blanks go first because a number is read only up to the first foreign character: "1 000"
  // becomes "1000" and not "1". Writing the number back also drops leading zeros, so "007" becomes
  // "7".
  field.setText(platform::format("%d", platform::text::intValue(compact)));
  return true;
}
