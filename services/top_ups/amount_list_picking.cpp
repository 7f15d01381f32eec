/*
 * Acts as the delegate of an amount picker and keeps the choice for the order. The list is read by
 * name each time the picker asks for its source, and a confirmed choice comes back as a key and a
 * text, of which only the key counts for chargeFen.
 */
#include "services/top_ups/amount_list_picking.h"

#include "app/screens/orin_view_controller.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/text_input.h"

AmountListPicking::AmountListPicking(std::string listName) : listName_(std::move(listName)) {}

std::int64_t AmountListPicking::chargeFen() const { return platform::text::longLongValue(chargeMoney) * 100; }

void AmountListPicking::showAmountPicker(ui::View& view, std::weak_ptr<CustomPickerViewDelegate> self) {
  showListPicker(view, pickerShadowView, std::move(self));
}

std::optional<std::string> AmountListPicking::customPickerViewTitle(CustomPickerView&) {
  return std::string("充值金额");
}

platform::Value AmountListPicking::customPickerSourceArray(CustomPickerView&) {
  auto list = OrinViewController::getDataList(listName_);
  // The outer array has one entry for each picker column, here a single one. A missing list, or
  // one that is no object, becomes an empty column instead of an error.
  return platform::Value::array({list && list->is_object() ? *list : platform::Value::object()});
}

std::optional<std::string> AmountListPicking::customPickerViewKeyInComponent(CustomPickerView&, int) {
  return chargeMoney;
}

void AmountListPicking::customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                                   const platform::Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  // The picker is already closed at this point, so an empty choice still dismisses it and the
  // earlier amount stays.
  if (keys.empty() || !values.is_array() || values.empty()) return;
  czMoney->setText(platform::asString(values[0]));
  chargeMoney = keys.front();
}

// Neither czMoney nor chargeMoney is touched, so the earlier choice stands.
void AmountListPicking::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}
