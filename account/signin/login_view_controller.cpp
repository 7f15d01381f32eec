/*
 * Signs a person in and closes the sign-in stack afterwards. A tap or the return key leads to
 * loginAction, which checks the two fields and sends the request; requestFinished stops the
 * indicator and passes a matching answer to handleUserLoginReq. Success stores the session, starts
 * the follow-up requests and leaves the closing to the user-information callback, which ends in
 * closeSignedIn. A failed check comes back through the alert delegate, which recognises the field
 * by the alert's text. The shared indicator is started and stopped by hand, so each path has to
 * balance it.
 */
#include "account/signin/login_view_controller.h"

#include "account/account_navigation.h"
#include "account/signin/register_view_controller.h"
#include "app/device/nv_address_book.h"
#include "app/screens/msg_help.h"
#include "app/screens/ui_view_controller_varda.h"
#include "app/shell/nv_version_check.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ns_string_valide.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_navigation_item_item.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/device/contacts.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_message.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kLoginTradeKey = "UserLogin.Req_1111111111_1111111111";
constexpr const char* kLoginAlertTitle = "提示";
// These three texts do double duty: loginAction shows two of them as alerts, and the alert
// delegate compares against them to choose the field to focus. Two also serve as placeholders.
constexpr const char* kAccountPrompt = "请输入登录手机号码";
constexpr const char* kBadAccount = "请输入正确的手机号码";
constexpr const char* kEmptyPassword = "请输入登录密码";
const ui::Color kLoginBackground = ui::Color::rgb255(239, 239, 244);
const ui::Color kLoginButtonColor = ui::Color::rgb255(230, 66, 57);

// The address-book reader exists once the person has answered the
// contacts prompt: at once when that is decided, else when the answer
// comes (the screen does not wait for it).
void ensureAddressBook() {
  // Below system version 6 the book stays null and the reader is made at once. From 6 on, only an
  // undecided status leads to the request below; a refusal counts as decided and also takes the
  // direct path.
  auto book = ui::Device::current().systemVersionNumber() >= 6.0
                  ? device::AddressBook::createWithOptions()
                  : nullptr;
  if (!book || device::AddressBook::authorizationStatus() != device::AuthorizationStatus::NotDetermined) {
    NVAddressBook::sharedNVAddressBook();
    return;
  }
  // The answer may arrive on another thread, hence the hop to the main one. The granted flag is
  // ignored, so the reader is created after a refusal too.
  book->requestAccess([](bool) { platform::performOnMain([] { NVAddressBook::sharedNVAddressBook(); }); });
}

}  // namespace

LoginViewController::LoginViewController() : ui::ViewController("LoginViewController") {
  declareOutlet("logoImage", logoImage);
  declareOutlet("accountTextField", accountTextField);
  declareOutlet("passwordTextField", passwordTextField);
  declareOutlet("submitBtn", submitBtn);
  declareAction("loginAction", &LoginViewController::loginAction);
  declareAction("registAction", &LoginViewController::registAction);
  declareAction("findPasswordAction", &LoginViewController::findPasswordAction);
}

void LoginViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("登录");
  ensureAddressBook();

  // The screen's navigation item holds the button and the button holds this closure. A strong
  // pointer here would form a cycle and keep the screen alive for good.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto close = NVBarButtonItem::withImage(ui::Image::named("back@2x.png"), ui::BarButtonItemStyle::Plain,
                                          "leftAction", [weak](ui::BarButtonItem&) {
                                            if (auto self = weak.lock())
                                              static_cast<LoginViewController&>(*self).leftAction();
                                          });
  setLeftItem(navigationItem(), close);

  auto nav = navigationController();
  // Read on load, which comes before the first appearance, so viewWillAppear has a value to apply.
  // With no navigation stack it is false.
  hideNavBar = nav && nav->isNavigationBarHidden();
  view()->setBackgroundColor(kLoginBackground);
  view()->setOpaque(true);

  RegisterViewController::initLeftViewOfLoginTextField(*accountTextField, "login_account");
  accountTextField->setPlaceholder(kAccountPrompt);
  RegisterViewController::initLeftViewOfLoginTextField(*passwordTextField, "login_password");
  passwordTextField->setPlaceholder(kEmptyPassword);
  accountTextField->setText(ModelUserInfo::lastLoginAccount());

  submitBtn->setBackgroundImage(imageWithColor(kLoginButtonColor));
  setCornerRadius(*submitBtn, 2);

  // Only a newer version speaks up; failures and an up-to-date client stay silent.
  std::make_shared<NVVersionCheck>()->startCheck(false, [](const std::string&) {});
}

void LoginViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(hideNavBar, animated);
}

void LoginViewController::viewDidUnload() {
  ui::ViewController::viewDidUnload();
  // After this the outlets are null until the view is loaded again, which is why the alert
  // delegate tests a field before focusing it.
  logoImage.reset();
  accountTextField.reset();
  passwordTextField.reset();
  submitBtn.reset();
}

void LoginViewController::leftAction() {
  // Here the callback runs before the dismissal starts, whereas closeSignedIn runs it only once
  // the dismissal has ended.
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  dismissViewController(true);
}

void LoginViewController::registAction() { pushAccountScreen(*this, "RegisterViewController"); }

void LoginViewController::findPasswordAction() { pushAccountScreen(*this, "FindPasswordViewController"); }

void LoginViewController::loginAction() {
  // The gate comes before the checks, so a tap that it turns away shows no alert and sends
  // nothing.
  if (ModelTradeControl::skipByRequest(kLoginTradeKey)) return;
  // The screen is passed as the alert's delegate so that the focus can return to the faulty field.
  // AlertViewDelegate is a separate base class, so a dynamic cast is needed to cross over to it.
  auto delegate = std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this());
  const std::string account = accountTextField->text();
  if (!isPhoneNumberString(account)) {
    MsgHelp::alertTitle(kLoginAlertTitle, kBadAccount, delegate);
    return;
  }
  // The password is sent as typed: not trimmed, no least length.
  if (checkEmpty(passwordTextField)) {
    MsgHelp::alertTitle(kLoginAlertTitle, kEmptyPassword, delegate);
    return;
  }
  Value params = {{"application", "UserLogin"},
                  {"mobileNo", account},
                  {"password", passwordTextField->text()},
                  {"token", "0000"},
                  {"phone", account},
                  {"encodetype", "userpassword"},
                  {"obj_loading", "登录中"}};
  MsgHelp::defaultMsgHelp()->startHUDmessage("登录中...", view());
  PyConn::AsyncRequest(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

bool LoginViewController::textFieldShouldReturn(ui::TextField&) {
  loginAction();
  return true;
}

void LoginViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int) {
  const std::string& message = alert.message();
  if (message == kAccountPrompt || message == kBadAccount) {
    if (accountTextField) accountTextField->becomeFirstResponder();
  } else if (message == kEmptyPassword) {
    if (passwordTextField) passwordTextField->becomeFirstResponder();
  }
}

void LoginViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // Stopped before anything is parsed, so the indicator from loginAction does not stay up behind
  // an error alert.
  MsgHelp::defaultMsgHelp()->stopHUDmessage();
  auto answer = PyConn::parseRequest(request);
  if (!answer) {
    MsgHelp::alertTitle(kLoginAlertTitle, "网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == "UserLogin") handleUserLoginReq(*answer);
}

void LoginViewController::handleUserLoginReq(const Value& answer) {
  // Only "0000" goes on. "0077" gets a fixed text, and any other code, such as a missing one,
  // shows the server's description. Both failures return before the password is cleared, so the
  // person can correct it and try again.
  const std::string code = platform::stringOf(answer, "respCode");
  if (code == "0077") {
    MsgHelp::alertTitle(kLoginAlertTitle, "用户名不存在！");
    return;
  }
  if (code != "0000") {
    MsgHelp::alertTitle(kLoginAlertTitle, platform::stringOf(answer, "respDesc"));
    return;
  }
  passwordTextField->setText("");
  MsgHelp::defaultMsgHelp()->startHUDmessage("登录成功");
  // The session is stored before the requests below, which are made for the person who has just
  // signed in. The indicator started above stays up until closeSignedIn stops it.
  ModelUserInfo::userDidLogin(answer);
  ModelMessage::newMessage(false, nullptr);
  ModelMessage::newMessage(true, nullptr);
  // The screen stays until the user information has arrived.
  auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
  // The strong pointer keeps the screen alive until the callback has run. The answer itself is
  // ignored; its arrival is the signal to close.
  ModelUserInfo::newUserInfo([self](const Value&) { self->closeSignedIn(); });
}

void LoginViewController::closeSignedIn() {
  // The flag is never reset, so a repeated call returns here and this path dismisses the stack and
  // runs the waiting callback just once.
  if (closing_) return;
  closing_ = true;
  // Both steps wait for the end of the dismissal, so whatever the callback does next no longer
  // meets the sign-in stack on screen.
  dismissViewController(false, [] {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    ModelUserInfo::shareModelUserInfo()->hadLogin();
  });
}
