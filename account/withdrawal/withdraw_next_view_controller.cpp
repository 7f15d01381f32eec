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
#include "readers/facade/qk_pos_manager.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {
// The withdrawal's answer was lost: confirming again asks for its outcome.
constexpr const char* kOutcomeUnknownText = "网络连接失败，提现结果未知，请再次点击“确认提款”获取结果";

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
  if (withdrawing_) return;
  if (ModelTradeControl::skipByRequest(WithdrawViewController::cashGate(cashTypeKey))) return;
  auto payments = PaymentsInDoubt::shared();
  const std::string payer = confirmationSessionText("mobileNo");
  // A withdrawal whose outcome is not known is asked about first: this
  // screen's own goes again as it was, another one is settled before a
  // new withdrawal may go.
  if (auto earlier = payments->ofService(payer, "TivoxCash", "")) {
    const bool own = earlier->key() == payKey_;
    auto settling = payments->settle(earlier->key(), own ? self() : nullptr);
    if (settling == PaymentsInDoubt::Settling::Sent && own) setWithdrawing(true);
    if (!own) showErrorMsg(PaymentsInDoubt::waitingText(*earlier));
    return;
  }
  if (isEmptyOrWhitespace(passwordText->text())) return showErrorMsg("请输入登录密码");
  if (isEmptyOrWhitespace(macText->text())) return showErrorMsg("请输入手机验证码");
  setWithdrawing(true);
  platform::Value params = {{"application", "TivoxCash"},
                            {"mobileNo", payer},
                            {"cardIdx", bankcard.cardIdx()},
                            {"cardTag", bankcard.cardTag()},
                            {"cashAmt", std::to_string(transAmt)},
                            {"password", passwordText->text()},
                            {"mobileMac", macText->text()},
                            {"encodetype", "userpassword"},
                            {"cashType", cashTypeKey},
                            // The number goes with the withdrawal, so that
                            // it is sent again with the same one.
                            {"transLogNo", QKPOSManager::getTransLogo()},
                            {"obj_loading", "正在处理,请稍等..."}};
  PaymentInDoubt withdrawal;
  withdrawal.action = "TivoxCash";
  withdrawal.payer = payer;
  withdrawal.merchantId = "0009000001";
  withdrawal.productId = cashTypeKey == "1" ? "0000000001" : "0000000000";
  withdrawal.amount = transAmt;
  withdrawal.transLogNo = platform::stringOf(params, "transLogNo");
  withdrawal.page = title();
  payKey_ = withdrawal.key();
  std::weak_ptr<WithdrawNextViewController> weak = self();
  PaymentsInDoubt::Waiter waiter;
  waiter.answered = [weak](const PaymentInDoubt& done, const platform::Value& answer) {
    auto screen = weak.lock();
    if (screen && screen->isTopOfNavigationStack()) {
      screen->handleTivoxCash(answer);
      return;
    }
    // The user has left the screen: the outcome, with its amount.
    PaymentsInDoubt::tellOutcome(done, answer);
  };
  waiter.doubted = [weak](const PaymentInDoubt& doubtful, PaymentDoubt why, const platform::Value* answer) {
    if (auto screen = weak.lock()) {
      screen->withdrawalDoubted(doubtful, why, answer);
    } else {
      PaymentsInDoubt::tellDoubt(doubtful, why, answer);
    }
  };
  payments->send(std::move(withdrawal), std::move(params), std::move(waiter), self());
}

void WithdrawNextViewController::withdrawalDoubted(const PaymentInDoubt& withdrawal, PaymentDoubt why,
                                                   const platform::Value* answer) {
  // The server may have paid out: nothing is reported, and confirming
  // again asks for the outcome.
  setWithdrawing(false);
  const bool here = isTopOfNavigationStack();
  switch (why) {
    case PaymentDoubt::Transport:
      if (here) showErrorMsg(std::string(kOutcomeUnknownText));
      break;
    case PaymentDoubt::Unreadable:
      if (here) showErrorMsg("网络错误，请稍后重试");
      break;
    case PaymentDoubt::SignIn:
    case PaymentDoubt::Unexamined:
      PaymentsInDoubt::tellDoubt(withdrawal, why, answer);
      break;
  }
}

void WithdrawNextViewController::viewDidDisappear(bool animated) {
  OrinViewController::viewDidDisappear(animated);
  if (isOnNavigationStack() || left_ || payKey_.empty()) return;
  left_ = true;
  // The user left while the outcome is not known: it is asked for, and
  // the user reads it when it comes.
  PaymentsInDoubt::shared()->screenLeft(payKey_);
}

void WithdrawNextViewController::setWithdrawing(bool withdrawing) {
  withdrawing_ = withdrawing;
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
