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
#include "server/models/payment_notices.h"
#include "server/py_conn.h"

namespace {
std::string confirmationSessionText(const std::string& key) {
  return ModelUserInfo::valueOfUserInfoDicForKey(key).value_or("");
}
}  // namespace

WithdrawNextViewController::WithdrawNextViewController()
    : OrinViewController("WithdrawNextViewController"),
      // (Its calls run only while the screen lives.)
      payment_(*this, PaymentInProgress::Shows{
                          .outcome = [this](const PaymentInDoubt&, const PaymentOutcome& outcome, const std::any&,
                                            PaymentInProgress::Seen seen) {
                            handleTivoxCash(outcome);
                            // The screen's own result.
                            if (seen) seen();
                          },
                          .doubt =
                              [this](PaymentDoubt why) {
                                // The server may have paid out: confirming again asks.
                                showErrorMsg(why == PaymentDoubt::Transport ? PaymentNotices::kWithdrawalOutcomeUnknown
                                                                            : PaymentNotices::kAnswerUnreadable);
                              },
                          .busy = [this](const PaymentInDoubt&, bool busy) { setWithdrawing(busy); },
                          // What the user typed now goes with the withdrawal in doubt.
                          .repeatsWithNewFields = true,
                      }) {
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
  sms->setSmsType("TivoxCash");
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

std::shared_ptr<WithdrawNextViewController> WithdrawNextViewController::self() {
  return std::static_pointer_cast<WithdrawNextViewController>(shared_from_this());
}

void WithdrawNextViewController::nextBtnClick(ui::Control&) {
  if (ModelTradeControl::skipByRequest(WithdrawViewController::cashGate(cashTypeKey))) return;
  const std::string payer = confirmationSessionText("mobileNo");
  // One tap, one withdrawal, none after one went through. A withdrawal
  // whose outcome is not known is asked about first: this screen's own
  // goes again, another one is settled before a new withdrawal may go.
  const auto start = payment_.start(payer, std::string(payKindOf("TivoxCash")->merchantId), "");
  if (!start.go) return;
  if (isEmptyOrWhitespace(passwordText->text())) return showErrorMsg("请输入登录密码");
  if (isEmptyOrWhitespace(macText->text())) return showErrorMsg("请输入手机验证码");
  // The same withdrawal in doubt goes with what the user typed now: the
  // server answers it with its first answer if it had it, else makes it
  // with this code. A new one is numbered when it is made, and goes again
  // under the same numbers.
  const std::int64_t amount = start.own ? start.own->amount : transAmt;
  platform::Value params = {{"application", "TivoxCash"},
                            {"mobileNo", payer},
                            {"cardIdx", bankcard.cardIdx()},
                            {"cardTag", bankcard.cardTag()},
                            {"cashAmt", std::to_string(amount)},
                            {"password", passwordText->text()},
                            {"mobileMac", macText->text()},
                            {"encodetype", "userpassword"},
                            {"cashType", cashTypeKey},
                            {"obj_loading", "正在处理,请稍等..."}};
  payment_.pay(std::move(params), {}, {}, {}, start.own);
}

void WithdrawNextViewController::setWithdrawing(bool withdrawing) {
  if (nextBtn) nextBtn->setEnabled(!withdrawing);
}

void WithdrawNextViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // The withdrawal's own answers go to its record (PaymentsInDoubt); what
  // comes here is any other request's.
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  if (action == "GetMobileMac") {
    handleGetMobileMac(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void WithdrawNextViewController::requestFailed(const std::shared_ptr<net::Request>&) {}

void WithdrawNextViewController::handleGetMobileMac(const platform::Value& answer) {
  showErrorMsg(platform::stringOf(answer, "respCode") == "0000" ? std::string("获取验证码成功")
                                                               : platform::stringOf(answer, "respDesc"));
}

void WithdrawNextViewController::goHome() {
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void WithdrawNextViewController::handleTivoxCash(const PaymentOutcome& outcome) {
  if (!outcome.paid) {
    setWithdrawing(false);
    showErrorMsg(outcome.text);
    return;
  }
  // Done: the button rests for good.
  setWithdrawing(true);
  showInfo(outcome.text);
  performWhileOnStack(shared_from_this(), kHomeAfterSeconds,
                      [](ui::ViewController& screen) { static_cast<WithdrawNextViewController&>(screen).goHome(); });
}
