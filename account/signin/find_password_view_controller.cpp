/*
 * Collects the entries of the recovery form, checks them in order and copies them as plain strings
 * into a new reset screen, which is pushed on the same stack. The constructor ties outlets and
 * actions to their names in the layout, so that viewDidLoad can already use the controls. Loading
 * also points the shared text-message button at this form's phone field.
 */
#include "account/signin/find_password_view_controller.h"

#include "account/account_navigation.h"
#include "account/signin/reset_password_view_controller.h"
#include "app/widgets/jx_text_field.h"
#include "app/widgets/ns_string_valide.h"
#include "app/widgets/sms_button.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/ui/navigation_controller.h"

namespace {

const ui::Color kFindPasswordButtonColor = ui::Color::rgb255(230, 66, 57);

}  // namespace

FindPasswordViewController::FindPasswordViewController() : OrinViewController("FindPasswordViewController") {
  declareOutlet("phoneTextField", phoneTextField);
  declareOutlet("cardNoField", cardNoField);
  declareOutlet("nameTextField", nameTextField);
  declareOutlet("macTxt", macTxt);
  declareOutlet("submitBtn", submitBtn);
  declareAction("next", &FindPasswordViewController::next);
  declareAction("selectCardType", &FindPasswordViewController::selectCardType);
}

void FindPasswordViewController::viewDidLoad() {
  setTitle("找回密码");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The button is one shared object that the registration screen sets up too. Field, message type
  // and the last flag are therefore all set on load; leaving one out would keep the other screen's
  // value.
  auto sms = SMSButton::sharedSMSButton();
  sms->setTxtField(std::static_pointer_cast<ui::TextField>(phoneTextField));
  sms->setSmsType("RetrievePassword");
  sms->setForSelf(false);
  submitBtn->setBackgroundImage(imageWithColor(kFindPasswordButtonColor));
  setCornerRadius(*submitBtn, 2);
  macTxt->setTextColor(ui::Color::whiteColor());
}

void FindPasswordViewController::next() {
  // The first failing check wins and later ones are not run. Emptiness is tested before the
  // format, so a blank number gets its own message.
  const char* problem = nullptr;
  if (checkEmpty(phoneTextField)) problem = "请填写手机号码";
  else if (!isPhoneNumberString(phoneTextField->text())) problem = "请输入正确的手机号！";
  else if (checkEmpty(cardNoField)) problem = "请填写证件号码";
  else if (checkEmpty(macTxt)) problem = "请填写短信验证码";
  if (problem) {
    showErrorMsg(problem);
    return;
  }
  // The values are set before the push, so the reset screen has them from the moment it appears.
  auto reset = std::make_shared<ResetPasswordViewController>();
  reset->macTxt = macTxt->text();
  reset->phoneNo = phoneTextField->text();
  reset->cardNo = cardNoField->text();
  reset->nameTxt = nameTextField->text();
  if (auto nav = navigationController()) nav->pushViewController(reset, true);
}

void FindPasswordViewController::back() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void FindPasswordViewController::selectCardType() {}

int FindPasswordViewController::numberOfComponentsInPickerView(ui::PickerView&) { return 1; }

int FindPasswordViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) { return 0; }

std::optional<std::string> FindPasswordViewController::pickerViewTitleForRowForComponent(ui::PickerView&, int,
                                                                                         int) {
  return std::string();
}
