/*
 * Registers a new account and then sends the person back to sign in with it. doRegister runs the
 * checks, sends the request, and the answer travels through requestFinished to
 * handleUserRegisterReq, which shows either the server's reason or a short success message. The
 * selected states of the agreement box and the password switch are the form's only stored choices:
 * the first is read by doRegister, the second by switchPasswordShow. The left-icon helper is
 * static because the sign-in screen dresses its own fields with it.
 */
#include "account/signin/register_view_controller.h"

#include "account/account_navigation.h"
#include "app/widgets/field_text_color.h"
#include "app/widgets/jx_text_field.h"
#include "app/widgets/ns_string_valide.h"
#include "app/widgets/sms_button.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kRegisterTradeKey = "UserRegister.Req_1111111111_1111111111";
// Counted in UTF-16 units: "12345" is refused and "123456" passes, while a character outside the
// basic plane, such as most emoji, counts as two.
constexpr std::size_t kLeastPasswordLength = 6;
// Used both for hiding the success message and for leaving the screen, so the two happen together.
constexpr platform::TimeInterval kRegisteredSeconds = 2;
const ui::Color kRegisterButtonColor = ui::Color::rgb255(230, 66, 57);

}  // namespace

RegisterViewController::RegisterViewController() : OrinViewController("RegisterViewController") {
  declareOutlet("phoneTxt", phoneTxt);
  declareOutlet("passwdTxt", passwdTxt);
  declareOutlet("passwdTxt2", passwdTxt2);
  declareOutlet("macTxt", macTxt);
  declareOutlet("recommentNo", recommentNo);
  declareOutlet("showPasswdSwt", showPasswdSwt);
  declareOutlet("agreeButton", agreeButton);
  declareOutlet("registerBtn", registerBtn);
  declareOutlet("agreeBgView", agreeBgView);
  declareOutlet("scrollView", scrollView);
  declareOutlet("lineview", lineview);
  declareOutlet("xieyiLabel", xieyiLabel);
  declareOutlet("passwordLabel", passwordLabel);
  declareOutlet("phoneImageView", phoneImageView);
  declareOutlet("passwordImageView", passwordImageView);
  declareOutlet("yzmImageView", yzmImageView);
  declareOutlet("imageViewAgree", imageViewAgree);
  declareAction("doRegister", &RegisterViewController::doRegister);
  declareAction("switchPasswordShow", &RegisterViewController::switchPasswordShow);
  declareAction("agreeClicked", &RegisterViewController::agreeClicked);
  declareAction("readAgreement", &RegisterViewController::readAgreement);
}

void RegisterViewController::viewDidLoad() {
  setTitle("注册");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  passwdTxt->setSecureTextEntry(true);
  passwdTxt2->setSecureTextEntry(true);
  for (ui::TextField* field : {static_cast<ui::TextField*>(phoneTxt.get()), static_cast<ui::TextField*>(passwdTxt.get()),
                               static_cast<ui::TextField*>(passwdTxt2.get())})
    field->setTextColor(fieldTextColor());
  passwordLabel->setTextColor(fieldTextColor());
  macTxt->setTextColor(ui::Color::whiteColor());

  // This button is shared with the recovery screen, which sets the same three properties to its
  // own needs. The type "UserRegister" here replaces whatever was set before, and the number is
  // taken from this form's phone field.
  auto sms = SMSButton::sharedSMSButton();
  sms->setTxtField(std::static_pointer_cast<ui::TextField>(phoneTxt));
  sms->setSmsType("UserRegister");
  sms->setForSelf(false);

  setCornerRadius(*agreeBgView, 8);
  // The box starts ticked. doRegister looks only at this selected state, not at the pictures.
  agreeButton->setSelected(true);
  showPasswdSwt->setImage(ui::Image::named("remember_off.png"));
  initLeftViewOfLoginTextField(*phoneTxt, "login_account");
  initLeftViewOfLoginTextField(*passwdTxt, "login_password");
  initLeftViewOfLoginTextField(*passwdTxt2, "login_password");
  initLeftViewOfLoginTextField(*macTxt, "login_sms");
  registerBtn->setBackgroundImage(imageWithColor(kRegisterButtonColor));
  setCornerRadius(*registerBtn, 2);
}

void RegisterViewController::initLeftViewOfLoginTextField(ui::TextField& field, const char* imageName) {
  // The icon's frame is 40 by 25 points, and the aspect-fit mode below scales a picture of another
  // shape into it without distortion. The Always mode keeps the icon visible while the person
  // types.
  auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 40, 25});
  // The parameter hides the global function of the same name; without the leading colons this
  // would try to call a string pointer and not compile.
  picture->setImage(::imageName(imageName));
  picture->setContentMode(ui::ContentMode::ScaleAspectFit);
  field.setLeftView(picture);
  field.setLeftViewMode(ui::ViewMode::Always);
}

void RegisterViewController::doRegister() {
  // Asked before the checks, so a tap turned away here shows no message and sends nothing.
  if (ModelTradeControl::skipByRequest(kRegisterTradeKey)) return;
  auto shortPassword = [](const ui::TextField& field) {
    return platform::text::utf16Length(field.text()) < kLeastPasswordLength;
  };
  // The order decides which message appears. Both passwords are measured before they are compared,
  // so "abcdef" with "abcde" reports the length, not the mismatch, and so does an empty repeat.
  // The comparison is left for two entries that are each long enough, and the agreement is looked
  // at last.
  const char* problem = nullptr;
  if (checkEmpty(phoneTxt)) problem = "请填写手机号码";
  else if (!isPhoneNumberString(phoneTxt->text())) problem = "请填写正确的手机号码";
  else if (checkEmpty(passwdTxt)) problem = "请填写密码";
  else if (shortPassword(*passwdTxt) || shortPassword(*passwdTxt2)) problem = "密码不能少于6位";
  else if (passwdTxt->text() != passwdTxt2->text()) problem = "两次密码不一致";
  else if (checkEmpty(macTxt)) problem = "请填写短信验证码";
  else if (!agreeButton->isSelected()) problem = "请阅读并同意注册协议";
  if (problem) {
    showErrorMsg(problem);
    return;
  }
  // The referrer is optional and not checked: sent as typed.
  const std::string mobileNo = phoneTxt->text();
  // The mobile number doubles as the user name and is sent under three keys. Only the first
  // password field is sent, since the checks have shown both to be equal.
  Value params = {{"application", "UserRegister"},
                  {"userName", mobileNo},
                  {"mobileNo", mobileNo},
                  {"password", passwdTxt->text()},
                  {"certType", "01"},
                  {"mobileMac", macTxt->text()},
                  {"token", "0001"},
                  {"phone", mobileNo},
                  {"encodetype", "userpassword"},
                  {"referrerMobileNo", recommentNo->text()}};
  PyConn::AsyncRequest(std::static_pointer_cast<RegisterViewController>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

void RegisterViewController::switchPasswordShow() {
  // The switch's selected state is the record of whether the passwords are readable, so it is
  // flipped first and both fields follow it.
  const bool shown = !showPasswdSwt->isSelected();
  showPasswdSwt->setSelected(shown);
  if (shown) {
    passwdTxt->setSecureTextEntry(false);
    passwdTxt2->setSecureTextEntry(false);
    showPasswdSwt->setImage(ui::Image::named("remember_on.png"));
    return;
  }
  showPasswdSwt->setImage(ui::Image::named("remember_off.png"));
  // Hiding also ends the editing of whichever password field has the focus; showing, above, leaves
  // the focus where it is.
  for (ui::TextField* field : {static_cast<ui::TextField*>(passwdTxt.get()), static_cast<ui::TextField*>(passwdTxt2.get())}) {
    if (field->isEditing()) field->resignFirstResponder();
    field->setSecureTextEntry(true);
  }
}

void RegisterViewController::agreeClicked() {
  // The selected state, the box's picture and the separate tick image are changed together here.
  // Code that sets the state alone leaves the other two as they were.
  const bool agreed = !agreeButton->isSelected();
  agreeButton->setSelected(agreed);
  agreeButton->setBackgroundImage(ui::Image::named(agreed ? "agree_a.png" : "agree.png"));
  imageViewAgree->setHidden(!agreed);
}

void RegisterViewController::readAgreement() {
  // Ticked, its pictures left as they are.
  agreeButton->setSelected(true);
  pushAccountScreen(*this, "ReadProtocolViewController");
}

void RegisterViewController::back() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void RegisterViewController::backToLogin() {
  // Goes to the bottom of the stack rather than one step back, so it reaches the sign-in screen
  // whatever has been pushed in between.
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

bool RegisterViewController::textFieldShouldReturn(ui::TextField& field) {
  // Only the phone field moves on; the return key in other fields is accepted without further
  // effect. The short delay lets the phone field give up the focus before the password field takes
  // it, and the weak pointer covers a screen that is closed within that 0.1 s.
  if (&field == phoneTxt.get()) {
    field.resignFirstResponder();
    std::weak_ptr<JXTextField> next = passwdTxt;
    platform::RunLoop::main()->performAfter(0.1, [next] {
      if (auto f = next.lock()) f->becomeFirstResponder();
    });
  }
  return true;
}

void RegisterViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer that names another application is dropped without a message.
  if (platform::stringOf(*answer, "application") == "UserRegister") handleUserRegisterReq(*answer);
}

void RegisterViewController::handleUserRegisterReq(const Value& answer) {
  // On a refusal the form keeps its entries, so the person can change what the server objects to
  // and submit again.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  auto hud = ui::ProgressHUD::forView(view());
  hud->setLabelText("注册成功,请登录");
  // Without this the hidden message view would stay among the screen's subviews.
  hud->setRemoveFromSuperViewOnHide(true);
  view()->addSubview(hud);
  hud->show(true);
  hud->hide(true, kRegisteredSeconds);
  // Registering does not sign the person in, so the way leads back to the sign-in screen. The step
  // is tied to the navigation stack: someone who goes back after one second is not moved again
  // when the two seconds are over.
  performWhileOnStack(shared_from_this(), kRegisteredSeconds, [](ui::ViewController& screen) {
    static_cast<RegisterViewController&>(screen).backToLogin();
  });
}
