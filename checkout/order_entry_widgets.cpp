/*
 * Holds helpers for the order-entry screens: button styling, a picker that is created once per
 * screen and then reused, and a user lookup.
 */
#include "checkout/order_entry_widgets.h"

#include "app/widgets/picker_shadow_view.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/ui/controls.h"
#include "server/models/model_user_info.h"

void styleNextButton(ui::Button& button) {
  button.setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57, 1)));
  setCornerRadius(button, 2);
}

void showListPicker(ui::View& view, std::shared_ptr<PickerShadowView>& picker,
                    std::weak_ptr<CustomPickerViewDelegate> delegate) {
  view.endEditing(true);
  // The caller's pointer keeps the picker between calls. The delegate is set only on creation; one
  // passed later is ignored.
  if (!picker) {
    picker = std::make_shared<PickerShadowView>(view.bounds());
    picker->setDelegates(std::move(delegate), {});
    view.addSubview(picker);
  }
  picker->setPickerType(0);
  picker->setAnimationType(1);
  picker->showContentView(true);
}

std::string signedInMobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""); }
