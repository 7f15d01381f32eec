// Every paying screen's payment in doubt as a person meets it, against the
// stand-in bank: the checkout's card and balance payments, the payer-code
// screen and the withdrawal. A payment the bank charged while its answer
// was lost is asked about again by the screen's own button; a refusal of
// that request (its signature, its form, its action, the session) leaves
// it in doubt and is told as a doubt, the next answer about it tells its
// outcome once, and nothing is paid twice. At the next launch a payment
// the bank never received is told as such, and the same service pays
// again under a new log number.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "account/account_navigation.h"
#include "account/signin/security_password_field.h"
#include "account/withdrawal/withdraw_card_table_view_controller.h"
#include "account/withdrawal/withdraw_next_view_controller.h"
#include "account/withdrawal/withdraw_view_controller.h"
#include "app/device/nv_qr_view.h"
#include "app/widgets/custom_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/account_pay_view_controller.h"
#include "checkout/aplipay_view_controller.h"
#include "checkout/sonic_wave_nfc_vc.h"
#include "platform/device/camera.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/progress_hud.h"
#include "services/service_screens.h"
#include "tests/checkout/payment_in_doubt_test_support.h"

namespace paying_screens_test {

using checkout_test::kMember;
using checkout_test::kPassword;
using platform::Value;

enum class PayingScreen { CardAtCheckout, BalanceAtCheckout, PayerCode, Withdrawal };

// How a payment's answer is lost: the bank charged it, or it never reached
// the bank's books (its door answered an error before anything was done).
enum class Lost { Charged, NeverReceived };

// The code a payer shows the payer-code screen's scanner.
constexpr const char* kShownPayerCode = "287634438256643941";
const Value kWithdrawalCard = {{"name", "张三"},        {"bankName", "中国工商银行"}, {"bankId", "102"},
                               {"bankProvince", "上海市"}, {"bankCity", "上海市"},      {"accountNo", "6222021234567890123"}};

// What a screen's payment is: what the journal keeps of it, and the screen.
struct Paying {
  PaymentInDoubt payment;
  std::shared_ptr<ui::ViewController> screen;
};

class PayingScreensInDoubtTest : public payment_in_doubt_test::PaymentInDoubtCheckoutTest {
 protected:
  void SetUp() override {
    PaymentInDoubtCheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The withdrawal's card list (its rows are the services' card cells),
    // for a member verified by name, with a card to withdraw to.
    registerServiceScreens();
    registerSecurityPasswordFieldViewKind();
    ui::registerScreen<WithdrawCardTableViewController>("WithdrawCardTableViewController");
    const Value verified = {{"realName", "张三"}, {"authenFlag", "3"}};
    Value user = verified;
    user["mobileNo"] = kMember;
    ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok"));
    ModelUserInfo::mergeUserInfo(verified);
    Value card = server.control({{"bankCard", kWithdrawalCard}, {"mobile", kMember}, {"bindType", "01"}});
    ASSERT_TRUE(platform::boolOf(card, "ok")) << card.dump();
  }

  // The screen open and filled in, one tap from paying ￥25.00: the
  // checkout with the pay type chosen; the balance payment's screen with
  // the code sent; the payer-code screen with the payer's code scanned;
  // the withdrawal's confirmation with the password and code typed.
  // Answers the screen.
  std::shared_ptr<ui::ViewController> open(PayingScreen screen) {
    // The code buttons' countdowns of an earlier payment are over, and the
    // bank's clock is the phone's.
    env.advance(121);
    server.control({{"clock", env.now()}});
    switch (screen) {
      case PayingScreen::CardAtCheckout: {
        auto checkout = openCheckout({.fen = 2500, .payTypes = payment_in_doubt_test::kCardOrBalance});
        if (checkout) checkout->payTypeCode = RequestOrderViewController::kCardPay;
        return checkout;
      }
      case PayingScreen::BalanceAtCheckout: {
        auto checkout = openCheckout({.fen = 2500, .payTypes = payment_in_doubt_test::kCardOrBalance});
        if (!checkout) return nullptr;
        checkout->payTypeCode = RequestOrderViewController::kAccountPay;
        driver.tapBarItem("下一步");
        EXPECT_TRUE(std::dynamic_pointer_cast<AccountPayViewController>(nav->topViewController()))
            << driver.screen();
        code = requestCode();
        env.advance(121);  // its countdown ends before the answer is held
        server.control({{"clock", env.now()}});
        return checkout;
      }
      case PayingScreen::PayerCode:
        return openPayerCode();
      case PayingScreen::Withdrawal:
        return openWithdrawal();
    }
    return nullptr;
  }

  std::shared_ptr<ui::ViewController> openPayerCode() {
    if (!openCheckout({.fen = 2500, .payTypes = {{"0000003", "支付宝支付"}}})) return nullptr;
    driver.tapBarItem("下一步");
    auto entry = std::dynamic_pointer_cast<AplipayViewController>(driver.topScreen());
    if (!entry) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    // The pay way picked from the list, as a person spins the picker to it.
    driver.tap("@txtFieldPayType");
    if (!entry->pickerShadowView) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    auto picker = entry->pickerShadowView->customPickerView()->dataPickerView();
    for (int row = 0; row < picker->numberOfRowsInComponent(0); ++row) {
      if (picker->titleForRow(row, 0) == "条码支付") picker->spinTo(row, 0);
    }
    driver.tap("Done");
    driver.tapBarItem("下一步");
    auto screen = std::dynamic_pointer_cast<SonicWaveNFCVC>(driver.topScreen());
    if (!screen) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    driver.tap("@btnBarCode");
    device::CameraCapture::showImage(NVQRView::create()->getQRImage(kShownPayerCode));
    env.runUntilIdle();
    EXPECT_EQ(screen->accountTextField->text(), kShownPayerCode);
    return screen;
  }

  std::shared_ptr<ui::ViewController> openWithdrawal() {
    if (!pushAccountScreen(*starter, "WithdrawCardTableViewController", {}, false)) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    env.runUntilIdle();
    driver.select("6222****0123");
    driver.clear("@withdrawMoneyTxt");
    driver.type("@withdrawMoneyTxt", "25");
    driver.tap("下一步");
    auto confirmation = std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen());
    if (!confirmation) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    driver.tap("获取短信验证码");
    const Value sent = server.control({{"mobileMac", kMember}});
    EXPECT_EQ(platform::stringOf(sent, "appType"), "TivoxCash") << sent.dump();
    driver.type("@passwordText", kPassword);
    driver.type("@macText", platform::stringOf(sent, "code"));
    env.advance(121);  // the code button's countdown ends before the answer is held
    server.control({{"clock", env.now()}});
    return confirmation;
  }

  static const char* actionOf(PayingScreen screen) {
    switch (screen) {
      case PayingScreen::CardAtCheckout:
        return "TivoxCardPay";
      case PayingScreen::BalanceAtCheckout:
        return "TivoxAcctPay";
      case PayingScreen::PayerCode:
        return "TivoxAlipay1";
      case PayingScreen::Withdrawal:
        return "TivoxCash";
    }
    return "";
  }

  // The user's tap that pays on the open screen (the card's, presented
  // with its PIN).
  void pay(PayingScreen screen) {
    switch (screen) {
      case PayingScreen::CardAtCheckout:
        driver.tapBarItem("下一步");
        reader->reportCardData(checkout_test::kCardData, "123456");
        break;
      case PayingScreen::BalanceAtCheckout:
        confirm(kPassword, code);
        break;
      case PayingScreen::PayerCode:
        driver.tapBarItem("下一步");
        break;
      case PayingScreen::Withdrawal:
        driver.tap("确认提款");
        break;
    }
  }

  // The screen's own button that asks about its payment again.
  void repeat(PayingScreen screen) {
    if (screen == PayingScreen::Withdrawal) {
      driver.tap("确认提款");
    } else {
      driver.tapBarItem("下一步");
    }
    env.runUntilIdle();
  }

  // A payment of ￥25.00 on the screen whose answer is lost: held until
  // the client gives up while the bank charges it, or answered with an
  // error by the bank's door before anything is done. Answers it as the
  // journal keeps it.
  Paying lose(PayingScreen screen, Lost lost) {
    Paying paying;
    paying.screen = open(screen);
    if (!paying.screen) return paying;
    const std::string action = actionOf(screen);
    if (lost == Lost::Charged) {
      checkout_test::HeldAnswerSteps held(env);
      server.control({{"fault", "hang"}, {"count", 1}, {"action", action}});
      pay(screen);
      EXPECT_EQ(runUntilInFlight(1), 1);
      env.advance(60);  // the client gives up
      env.runUntilIdle();
    } else {
      server.control({{"fault", "http500"}, {"count", 1}, {"action", action}});
      pay(screen);
      env.runUntilIdle();
    }
    server.control({{"release", true}});
    EXPECT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
    EXPECT_FALSE(shownAlert()) << "no outcome yet\n" << driver.screen();
    env.advance(3);  // the message goes
    const auto inDoubt = PaymentsInDoubt::shared()->all();
    EXPECT_EQ(inDoubt.size(), 1u);
    if (!inDoubt.empty()) paying.payment = inDoubt.front();
    EXPECT_EQ(paying.payment.action, action);
    EXPECT_EQ(carriedOut(paying.payment), lost == Lost::Charged ? 1 : 0) << "what the bank did";
    return paying;
  }

  // How many times the bank carried the payment out (a repeat answered
  // with its first answer is none).
  int carriedOut(const PaymentInDoubt& payment) {
    int n = 0;
    for (const auto& entry : requestsOf(payment.action)) {
      const Value& fields = entry["fields"];
      n += platform::stringOf(entry, "respCode") == "0000" &&
           platform::stringOf(fields, "transLogNo") == payment.transLogNo &&
           platform::stringOf(fields, "orderId") == payment.orderId &&
           platform::stringOf(fields, "firstSentAt") == payment.firstSentAt;
    }
    return n;
  }

  // The bank refuses the next request of the action with the answer.
  void bankRefusesNext(const std::string& action, const std::string& code, const std::string& said) {
    const std::string body = "<RLPay application=\"" + action + ".Rsp\"><respCode>" + code +
                             "</respCode><respDesc>" + said + "</respDesc></RLPay>";
    ASSERT_TRUE(platform::boolOf(
        server.control({{"fault", "raw"}, {"bodies", Value::array({body})}, {"action", action}}), "ok"));
  }

  // What the user reads now: the messages shown over the screens ("HUD:
  // text"), and the alerts (readAlerts).
  std::vector<std::string> readNow() {
    std::vector<std::string> read;
    env.runUntilIdle();
    for (const auto& window : ui::Application::shared()->windows()) {
      for (const auto& hud : ui::ProgressHUD::allShown(*window)) {
        for (const auto& text : {hud->labelText(), hud->detailsLabelText()}) {
          if (!text.empty()) read.push_back("HUD: " + text);
        }
      }
    }
    for (auto& alert : readAlerts()) read.push_back(std::move(alert));
    return read;
  }

  // The alerts shown now ("title: message"), each closed with its button
  // once it is read, as a person closes it, and those that show then.
  std::vector<std::string> readAlerts() {
    std::vector<std::string> read;
    for (bool more = true; more;) {
      env.runUntilIdle();
      more = false;
      for (const auto& alert : ui::AlertView::visibleAlerts()) {
        if (!alert->isVisible()) continue;
        read.push_back(alert->title() + ": " + alert->message());
        EXPECT_TRUE(alert->tapButton(0)) << read.back();
        more = true;
      }
    }
    return read;
  }

  // "支付￥25.00（手机充值，订单号…）" or "提现￥25.00": the payment as the
  // notices name it.
  static std::string named(const PaymentInDoubt& payment) {
    if (payment.action == "TivoxCash") return "提现￥25.00";
    return "支付￥25.00（手机充值，订单号" + payment.orderId + "）";
  }

  // Back to the start screen once what the screen shows has gone.
  void leaveAll() {
    env.advance(3);
    // (The sign-in a session's end brought up is closed too.)
    if (nav->presentedViewController()) nav->dismissViewController(false);
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }

  std::string code;  // the balance payment's text-message code
};

// What a screen shows of its payment's success when it is told there.
struct ScreenRow {
  const char* name;
  PayingScreen screen;
  std::vector<std::string> paidShown;
};

// The bank's refusals of a request that say nothing of the payment, and
// what the user then reads after the payment's name.
struct RefusalRow {
  const char* code;
  const char* said;
  const char* told;
  // The session is over: the payer signs in again, which asks again.
  bool signsInAgain;
};

// A payment the bank charged on each paying screen, its answer lost; the
// screen's own repeat is refused (its signature, an action the bank does
// not know, a request it cannot read, the session over). The screen shows
// a doubt, never a failure nor that nothing was charged, and nothing is
// paid again; the next repeat, answered by the bank, tells the outcome on
// the screen once; the bank carried the payment out once, and nothing of
// it is told again at the next launch.
TEST_F(PayingScreensInDoubtTest, ARefusalOfTheScreensRepeatLeavesItsPaymentInDoubtUntilTheNextAnswer) {
  const ScreenRow screens[] = {
      {"the checkout's card payment", PayingScreen::CardAtCheckout, {"交易成功: 交易成功"}},
      {"the checkout's balance payment", PayingScreen::BalanceAtCheckout, {"交易成功: 交易成功"}},
      {"the payer-code screen", PayingScreen::PayerCode, {": 支付成功"}},
      {"the withdrawal", PayingScreen::Withdrawal, {"HUD: 提现申请已受理，预计2小时内到账"}},
  };
  const RefusalRow refusals[] = {
      {"0096", "签名校验失败", "的结果尚未获知：银行未受理本次查询（签名校验失败），稍后将再次查询，获知后将告知您",
       false},
      {"0098", "不支持的交易", "的结果尚未获知：银行未受理本次查询（不支持的交易），稍后将再次查询，获知后将告知您",
       false},
      {"0097", "报文格式错误", "的结果尚未获知：银行未受理本次查询（报文格式错误），稍后将再次查询，获知后将告知您",
       false},
      {"0002", "登录已失效，请重新登录", "的结果尚未获知，请以付款账户138****8000重新登录，登录后将告知结果", true},
  };
  for (const auto& s : screens) {
    for (const auto& r : refusals) {
      SCOPED_TRACE(std::string(s.name) + ", the repeat refused " + r.code);
      const Paying paying = lose(s.screen, Lost::Charged);
      ASSERT_TRUE(paying.screen) << driver.screen();
      ASSERT_FALSE(paying.payment.action.empty());

      bankRefusesNext(paying.payment.action, r.code, r.said);
      repeat(s.screen);
      const auto sent = requestsOf(paying.payment.action);
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(platform::stringOf(sent.back(), "fault"), "raw") << "the refusal answered the screen's repeat";
      EXPECT_EQ(platform::stringOf(sent.back()["fields"], "transLogNo"), paying.payment.transLogNo);
      const auto doubt = readNow();
      ASSERT_EQ(doubt.size(), 1u) << testing::PrintToString(doubt);
      EXPECT_TRUE(doubt[0].starts_with("提示: " + named(paying.payment) + r.told)) << doubt[0];
      for (const char* untrue : {"交易失败", "提现失败", "未扣款", "资金未转出"}) {
        EXPECT_EQ(doubt[0].find(untrue), std::string::npos) << untrue;
        EXPECT_EQ(driver.screen().find(untrue), std::string::npos) << untrue << "\n" << driver.screen();
      }
      EXPECT_EQ(nav->topViewController(), paying.screen) << driver.screen();
      EXPECT_TRUE(PaymentsInDoubt::shared()->find(paying.payment.key())) << "still in doubt";
      EXPECT_EQ(carriedOut(paying.payment), 1) << "not paid again";

      if (r.signsInAgain) {
        signInAs(kMember);
      } else {
        repeat(s.screen);
      }
      EXPECT_EQ(readNow(), s.paidShown);
      const Value answered = requestsOf(paying.payment.action).back();
      EXPECT_TRUE(platform::boolOf(answered, "repeat")) << "answered with its first answer: " << answered.dump();
      EXPECT_FALSE(platform::has(answered["fields"], "enquiry")) << "in the run that sent it, as it was sent";
      EXPECT_EQ(carriedOut(paying.payment), 1);
      EXPECT_FALSE(PaymentsInDoubt::shared()->find(paying.payment.key()));
      EXPECT_TRUE(journal().empty()) << "seen";
      relaunch();
      EXPECT_TRUE(readAlerts().empty()) << "told once";
      leaveAll();
    }
  }
}

// A payment whose answer was lost on the checkout or the withdrawal, then
// the next launch with the bank itself: the launch asks about it with what
// the journal kept, as an enquiry under its own numbering. One the bank
// charged is told with its first answer; one whose first sending the
// bank's door refused before anything was done is told as never received:
// nothing was charged or moved, and the user may pay again. Each is told
// once, and the same service then pays at once, under a new log number,
// and once.
TEST_F(PayingScreensInDoubtTest, TheNextLaunchTellsALostPaymentAsTheBankKnowsIt) {
  struct Case {
    const char* name;
    PayingScreen screen;
    Lost lost;
    // What the user reads: the title, then after the payment's name.
    const char* title;
    const char* said;
    std::vector<std::string> paidShown;
  } cases[] = {
      {"the checkout's card payment, charged", PayingScreen::CardAtCheckout, Lost::Charged, "交易成功", "交易成功",
       {"交易成功: 交易成功"}},
      {"the checkout's card payment, never received", PayingScreen::CardAtCheckout, Lost::NeverReceived, "交易失败",
       "交易失败，未扣款，您可以重新支付", {"交易成功: 交易成功"}},
      {"the withdrawal, charged", PayingScreen::Withdrawal, Lost::Charged, "提现成功", "提现成功",
       {"HUD: 提现申请已受理，预计2小时内到账"}},
      {"the withdrawal, never received", PayingScreen::Withdrawal, Lost::NeverReceived, "提现失败",
       "提现失败，资金未转出，您可以重新提现", {"HUD: 提现申请已受理，预计2小时内到账"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Paying lost = lose(c.screen, c.lost);
    ASSERT_TRUE(lost.screen) << driver.screen();
    const PaymentInDoubt& payment = lost.payment;
    ASSERT_FALSE(payment.action.empty());
    const std::size_t sentBefore = requestsOf(payment.action).size();
    const int charged = c.lost == Lost::Charged ? 1 : 0;

    relaunch();
    EXPECT_EQ(readAlerts(), std::vector<std::string>{std::string(c.title) + ": " + named(payment) + "：" + c.said});
    const auto sent = requestsOf(payment.action);
    ASSERT_EQ(sent.size(), sentBefore + 1) << "asked once";
    const Value& asked = sent.back()["fields"];
    EXPECT_EQ(platform::stringOf(asked, "enquiry"), "1");
    EXPECT_EQ(platform::stringOf(asked, "transLogNo"), payment.transLogNo);
    EXPECT_EQ(carriedOut(payment), charged) << "only asked about";
    EXPECT_TRUE(journal().empty()) << "seen";
    relaunch();
    EXPECT_TRUE(readAlerts().empty()) << "told once";
    env.advance(3);  // the messages go

    // The same service's next payment goes at once.
    ASSERT_TRUE(open(c.screen)) << driver.screen();
    pay(c.screen);
    EXPECT_EQ(readNow(), c.paidShown) << "nothing waits";
    const auto paid = requestsOf(payment.action);
    ASSERT_EQ(paid.size(), sentBefore + 2);
    EXPECT_EQ(platform::stringOf(paid.back(), "respCode"), "0000");
    EXPECT_NE(platform::stringOf(paid.back()["fields"], "transLogNo"), payment.transLogNo) << "a new log number";
    EXPECT_FALSE(platform::boolOf(paid.back(), "repeat"));
    EXPECT_EQ(carriedOut(payment), charged);
    EXPECT_TRUE(journal().empty());
    leaveAll();
  }
}

}  // namespace paying_screens_test
