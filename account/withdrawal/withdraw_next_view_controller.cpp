#include "account/withdrawal/withdraw_next_view_controller.h"

#include "account/account_navigation.h"
#include "account/signin/security_password_field.h"
#include "account/withdrawal/withdraw_view_controller.h"
#include "app/widgets/ns_string_additions.h"
#include "app/widgets/sms_button.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {
std::string confirmationSessionText(const std::string& key) {
  return ModelUserInfo::valueOfUserInfoDicForKey(key).value_or("");
}
}  // namespace

WithdrawNextViewController::WithdrawNextViewController() : OrinViewController("WithdrawNextViewController") {
  declareOutlet("passwordText", passwordText);
  declareOutlet("macText", macText);
  declareOutlet("transAmtLabel", transAmtLabel);
  declareOutlet("transName", transName);
  declareOutlet("tivoxAccount", tivoxAccount);
  declareOutlet("nextBtn", nextBtn);
  declareOutlet("scrollV", scrollV);
  declareAction("nextBtnClick:", &WithdrawNextViewController::nextBtnClick);
}

void WithdrawNextViewController::viewDidLoad() {
  setTitle("交易确认");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  auto sms = SMSButton::sharedSMSButton();
  sms->setSmsType("TivoxAcctPay");
  sms->setForSelf(true);
  sms->setTxtField({});
  scrollV->setFrame({0, 0, 320, 440});
  transAmtLabel->setText(platform::format("￥%.2f", static_cast<double>(transAmt) / 100));
  transName->setText(confirmationSessionText("realName"));
  tivoxAccount->setText(confirmationSessionText("mobileNo"));
  macText->setTextColor(ui::Color::whiteColor());
  styleNextButton(*nextBtn);
}

void WithdrawNextViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  passwordText.reset();
  macText.reset();
  transAmtLabel.reset();
  transName.reset();
  tivoxAccount.reset();
  nextBtn.reset();
  scrollV.reset();
}

void WithdrawNextViewController::nextBtnClick(ui::Control&) {
  if (withdrawing_) return;
  if (ModelTradeControl::skipByRequest(WithdrawViewController::cashGate(cashTypeKey))) return;
  if (isEmptyOrWhitespace(passwordText->text())) return showErrorMsg("请输入登录密码");
  if (isEmptyOrWhitespace(macText->text())) return showErrorMsg("请输入手机验证码");
  setWithdrawing(true);
  PyConn::AsyncRequest(std::static_pointer_cast<WithdrawNextViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", "TivoxCash"},
                        {"mobileNo", confirmationSessionText("mobileNo")},
                        {"cardIdx", bankcard.cardIdx()},
                        {"cardTag", bankcard.cardTag()},
                        {"cashAmt", std::to_string(transAmt)},
                        {"password", passwordText->text()},
                        {"mobileMac", macText->text()},
                        {"encodetype", "userpassword"},
                        {"cashType", cashTypeKey},
                        {"obj_loading", "正在处理,请稍等..."}});
}

void WithdrawNextViewController::setWithdrawing(bool withdrawing) {
  withdrawing_ = withdrawing;
  if (nextBtn) nextBtn->setEnabled(!withdrawing);
}

void WithdrawNextViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    setWithdrawing(false);
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  if (action == "TivoxCash") {
    handleTivoxCash(*answer);
    return;
  }
  // Any other answer ends the attempt: the withdrawal may be confirmed again.
  setWithdrawing(false);
  if (action == "GetMobileMac") {
    handleGetMobileMac(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void WithdrawNextViewController::requestFailed(const std::shared_ptr<net::Request>&) { setWithdrawing(false); }

void WithdrawNextViewController::handleGetMobileMac(const platform::Value& answer) {
  showErrorMsg(platform::stringOf(answer, "respCode") == "0000" ? std::string("获取验证码成功")
                                                               : platform::stringOf(answer, "respDesc"));
}

void WithdrawNextViewController::goHome() {
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void WithdrawNextViewController::handleTivoxCash(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    setWithdrawing(false);
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  showInfo(platform::stringOf(answer, "respDesc"));
  performWhileOnStack(shared_from_this(), kHomeAfterSeconds,
                      [](ui::ViewController& screen) { static_cast<WithdrawNextViewController&>(screen).goHome(); });
}
