// Card-not-present payment on the phone's form: the form's fields and
// checks, the encrypted card text the stand-in payment server reads, and
// the checkout's answer.
#include "checkout/hx_no_card_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/oem.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/server_configuration.h"
#include "tests/checkout/checkout_test_support.h"

namespace {

using checkout_test::WaitingPlugin;
using platform::Value;

constexpr const char* kIdentity = "110101199003071234";
// Sixteen digits without blanks, as the server must read them; the field shows the same number as
// "6222 0212 3456 7890".
constexpr const char* kCardNumber = "6222021234567890";

// Forty characters, but 120 bytes in UTF-8, as each one takes three; the length in bytes is what
// counts when text is encrypted.
std::string fortyCharacterName() {
  std::string name;
  for (int i = 0; i < 40; ++i) name += "张";
  return name;
}

// A valid credit-card form by default, so a case names just what differs. Designated initialisers
// must follow the order of the fields here: `.password` before `.debit`, for instance.
struct FormInput {
  std::string teleNo = "13800138000";
  std::string name = "张三";
  std::string identification = kIdentity;
  std::string cardNo = kCardNumber;
  std::string cvn2 = "123";
  // Month, then year: December 2026.
  std::string validity = "1226";
  std::string password = "123456";
  bool debit = false;
};

class CardFormPaymentTest : public checkout_test::CheckoutTest {
 protected:
  void SetUp() override {
    CheckoutTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns from that function alone, so it has to
    // be asked for here before the app is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Registered so that the payment test can show that nothing is written to a waiting plug-in.
    app->setCdvPlugin(plugin);
    auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
    ASSERT_TRUE(pem && ServerConfiguration::setNoCardPublicKey(*pem))
        << "no card-not-present key in " << PayServerProcess::pkiDir() << ": run scripts/setup";
    // The payment test compares the card text found under `secrets` in the server's record of the
    // request, which this asks the server to keep.
    server.control({{"keepSecrets", true}});
  }
  void TearDown() override {
    ServerConfiguration::setNoCardPublicKey("");
    CheckoutTest::TearDown();
  }

  // The order offers one pay type, so "下一步" leads straight to the form. The checkout below it
  // stays in `checkout` for later comparison. On failure the result is null with the failure
  // already recorded; callers assert on it before going on.
  std::shared_ptr<HXNoCardViewController> openForm() {
    checkout = openCheckout({.payTypes = {{"0000006", "无卡支付"}}});
    if (!checkout) return nullptr;
    driver.tapBarItem("下一步");
    auto form = std::dynamic_pointer_cast<HXNoCardViewController>(driver.topScreen());
    EXPECT_TRUE(form) << driver.screen();
    return form;
  }

  void fill(HXNoCardViewController& form, const FormInput& in) {
    // The card kind comes first, since it decides which of the password, CVN2 and expiry fields
    // can be seen and typed into.
    if (in.debit) form.cardType->tapSegment(1);
    const std::pair<const char*, const std::string*> fields[] = {
        {"@teleNo", &in.teleNo},
        {"@name", &in.name},
        {"@identification", &in.identification},
        {"@cardNo", &in.cardNo}};
    for (const auto& [field, text] : fields) {
      // An empty entry leaves its field untouched, which is how a case leaves something out.
      if (!text->empty()) driver.type(field, *text);
    }
    if (in.debit) {
      if (!in.password.empty()) driver.type("@password", in.password);
    } else {
      // Hidden for a credit card; what it holds is not sent.
      form.password->setText(in.password);
      if (!in.cvn2.empty()) driver.type("@CVN2", in.cvn2);
      if (!in.validity.empty()) driver.type("@validity", in.validity);
    }
  }

  // Matches any part of the screen's text, so a short text is also found inside a longer one.
  bool shows(const std::string& text) { return driver.screen().find(text) != std::string::npos; }

  std::shared_ptr<RequestOrderViewController> checkout;
  std::shared_ptr<WaitingPlugin> plugin = std::make_shared<WaitingPlugin>();
};

TEST_F(CardFormPaymentTest, TheFormShowsItsFieldsByCardKind) {
  auto form = openForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "无卡支付");
  // The form opens on credit card, which is why the cases below begin with segment 1: both taps
  // then change something.
  EXPECT_EQ(form->cardTypeValue, HXNoCardViewController::kCreditCard);
  EXPECT_EQ(form->nextBtn->layer().cornerRadius, 2);
  EXPECT_EQ(form->scrollView->contentSize().height, form->view()->bounds().height() * 1.5);
  struct Case {
    int segment;
    bool credit;
    // The value is not the segment's index: segment 1, debit, gives 1 and segment 0, credit, gives
    // 2. The same value is the fourth part of the card text sent to the server.
    int value;
  } cases[] = {{1, false, 1}, {0, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    form->cardType->tapSegment(c.segment);
    EXPECT_EQ(form->CVN2->isHidden(), !c.credit);
    EXPECT_EQ(form->CVN2Label->isHidden(), !c.credit);
    EXPECT_EQ(form->validity->isHidden(), !c.credit);
    EXPECT_EQ(form->password->isHidden(), c.credit);
    EXPECT_EQ(form->cardTypeValue, c.value);
  }
}

TEST_F(CardFormPaymentTest, TheCardNumberIsShownInGroupsOfFourDigits) {
  auto form = openForm();
  ASSERT_TRUE(form);
  driver.type("@teleNo", "1");
  EXPECT_EQ(form->scrollView->contentOffset().y, 0) << "the top fields stay where they are";
  // Editing this lower field scrolls the form until the field's bottom edge lies 150 below the top
  // of the visible area; an edge at 400 would mean an offset of 250.
  driver.type("@cardNo", kCardNumber);
  EXPECT_EQ(form->cardNo->text(), "6222 0212 3456 7890");
  // The field being edited is kept in view.
  EXPECT_EQ(form->scrollView->contentOffset().y, form->cardNo->frame().maxY() - 150);
  // Typing enters one character at a time: 1 to 4 take the number from 16 to 20 digits and the 5
  // alone is refused. The same five digits pasted would be refused together, as the next test
  // shows.
  driver.type("@cardNo", "12345");
  EXPECT_EQ(form->cardNo->text(), "6222 0212 3456 7890 1234") << "a 21st digit is refused";
  EXPECT_TRUE(form->cardNo->isFirstResponder());
  driver.type("@cardNo", "\n");
  EXPECT_FALSE(form->cardNo->isFirstResponder()) << "a line end ends editing";
  EXPECT_EQ(form->cardNo->text(), "6222 0212 3456 7890 1234");
  driver.type("@name", "张");
  driver.tap("@scrollView");
  EXPECT_FALSE(form->name->isFirstResponder()) << "a tap on the form folds the keyboard";
  // Blanks have to pass the check, because the field's own grouping puts them into the text.
  EXPECT_TRUE(HXNoCardViewController::decimalCheck("6222 0212"));
  EXPECT_FALSE(HXNoCardViewController::decimalCheck("6222 02a2"));
}

// The card number holds 20 digits at most, in groups of four, however it
// changes: typed at the end or in the middle, pasted, a selection
// replaced, deleted. A change that would take it past 20 is refused whole
// (a pasted number is never cut); the caret follows what came in.
TEST_F(CardFormPaymentTest, TheCardNumberHoldsTwentyDigitsAtMostOnEveryPath) {
  // Twenty digits and four blanks, so the caret at its end is at 24, not 20.
  constexpr const char* kFull = "6222 0212 3456 7890 1234";
  constexpr const char* kSixteen = "6222 0212 3456 7890";
  enum How { kTyped, kPasted, kDeleted };
  // Positions count the blanks. With "6222 0212 3456 7890" and the caret at 5, typing "99" gives
  // the digits 6222 99 0212 and so on, shown as "6222 9902 1234 5678 90" with the caret after the
  // second 9, at 7. Deleting at a blank takes the digit before it, as regrouping would only bring
  // the blank back: "6222 0212" at 5 becomes "6220 212" with the caret at 3.
  struct Case {
    const char* name;
    const char* before;
    // Location and length; a length of 0 is a caret. In "a selection replaced by more", {5, 4}
    // covers four digits, so five new ones would make 20 - 4 + 5 = 21: text and selection both
    // stay as they were.
    ui::Range selection;
    How how;
    const char* entry;
    const char* shown;
    ui::Range selected;
  } cases[] = {
      {"typed into an empty field", "", {0, 0}, kTyped, "6222021234567890", kSixteen, {19, 0}},
      {"a 21st digit typed at the end", kFull, {24, 0}, kTyped, "5", kFull, {24, 0}},
      {"a 21st digit typed in the middle", kFull, {7, 0}, kTyped, "5", kFull, {7, 0}},
      {"a 21st digit typed at the start", kFull, {0, 0}, kTyped, "5", kFull, {0, 0}},
      {"a 20th digit typed in the middle", "6222 0212 3456 7890 123", {2, 0}, kTyped, "9",
       "6292 2021 2345 6789 0123", {3, 0}},
      {"typed after a blank", kSixteen, {5, 0}, kTyped, "99", "6222 9902 1234 5678 90", {7, 0}},
      {"a number pasted with its blanks", "", {0, 0}, kPasted, "6222 0212 3456 7890", kSixteen, {19, 0}},
      {"20 digits pasted", "", {0, 0}, kPasted, "62220212345678901234", kFull, {24, 0}},
      {"30 digits pasted", "", {0, 0}, kPasted, "622202123456789012345678901234", "", {0, 0}},
      {"21 digits pasted with blanks", "", {0, 0}, kPasted, "6222 0212 3456 7890 1234 5", "", {0, 0}},
      {"a paste that would make 21", kSixteen, {19, 0}, kPasted, "12345", kSixteen, {19, 0}},
      {"a paste into the middle", "6222 0212", {4, 0}, kPasted, "777", "6222 7770 212", {8, 0}},
      {"other characters are kept for the check", "", {0, 0}, kPasted, "62a2", "62a2", {4, 0}},
      {"a selection replaced", kFull, {5, 4}, kPasted, "9999", "6222 9999 3456 7890 1234", {9, 0}},
      {"a selection replaced by more", kFull, {5, 4}, kPasted, "99999", kFull, {5, 4}},
      {"a digit deleted in the middle", "6222 0212 3456", {7, 0}, kDeleted, "", "6222 0123 456", {6, 0}},
      {"a blank deleted", "6222 0212", {5, 0}, kDeleted, "", "6220 212", {3, 0}},
      {"the last digit deleted", "6222 0", {6, 0}, kDeleted, "", "6222", {4, 0}},
  };
  auto form = openForm();
  ASSERT_TRUE(form);
  auto& field = *form->cardNo;
  ASSERT_TRUE(field.becomeFirstResponder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    field.setText(c.before);
    // Set after the text, since the range refers to positions in the new text.
    field.setSelectedRange(c.selection);
    if (c.how == kTyped) {
      field.typeText(c.entry);
    } else if (c.how == kPasted) {
      // Stands for a paste: the whole entry arrives as one change and is taken or refused as one,
      // unlike `typeText`.
      field.replace(field.selectedRange(), c.entry);
    } else {
      field.deleteBackward();
    }
    EXPECT_EQ(field.text(), c.shown);
    EXPECT_EQ(field.selectedRange().location, c.selected.location);
    EXPECT_EQ(field.selectedRange().length, c.selected.length);
  }
}

TEST_F(CardFormPaymentTest, AFormThatFailsACheckSaysWhyAndSendsNothing) {
  struct Case {
    const char* name;
    // Each case spoils one entry of a form that is otherwise valid, so the message can be traced
    // to that entry. The wrong mobile number differs from the good one in its second digit, the
    // wrong identity number is one character short, and the letter in "6222a" gets into the field
    // and is caught on confirming.
    FormInput input;
    const char* shown;
  } cases[] = {
      {"no mobile number", {.teleNo = ""}, "请输入持卡人手机号"},
      {"no name", {.name = ""}, "请输入持卡人姓名"},
      {"no identity number", {.identification = ""}, "请输入持卡人身份证号码"},
      {"no card number", {.cardNo = ""}, "请输入银行卡号"},
      {"no CVN2", {.cvn2 = ""}, "请输入卡背面三位CVN2码"},
      {"no expiry", {.validity = ""}, "请输入有效期(月年，如0628)"},
      {"debit card without password", {.password = "", .debit = true}, "请输入银行卡密码"},
      {"not a mobile number", {.teleNo = "12800138000"}, "请输入正确的手机号"},
      {"not an identity number", {.identification = "11010119900307123"}, "请输入正确的身份证号码"},
      {"letters in the card number", {.cardNo = "6222a"}, "卡号只能为数字"},
      // The card text would be too long for the key: nothing goes out.
      {"a 40-character name", {.name = fortyCharacterName()}, "填写的信息过长，请核对后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = openForm();
    ASSERT_TRUE(form);
    fill(*form, c.input);
    driver.tap("确认支付");
    EXPECT_EQ(nav->topViewController(), form);
    EXPECT_TRUE(shows(c.shown)) << driver.screen();
    EXPECT_TRUE(requestsOf("HXNoCardPay").empty());
    // Back to the start, because the next pass opens a checkout and a form of its own.
    nav->popToRootViewController(false);
    env.advance(3);  // the message goes
  }
}

TEST_F(CardFormPaymentTest, TheServerReadsTheCardTextAndTheAnswerEndsAtTheRoot) {
  struct Case {
    const char* name;
    FormInput input;
    bool amountChanged;
    // Parts joined by "|": mobile number, name, identity number, card kind, card number, then the
    // password for a debit card, or CVN2 and expiry for a credit card. The credit case fills the
    // hidden password with 999999, which must not turn up here.
    const char* cardText;
    const char* shown;
    const char* status;
  } cases[] = {
      {"debit card",
       {.debit = true},
       false,
       "13800138000|张三|110101199003071234|1|6222021234567890|123456",
       "交易成功",
       "paid"},
      {"credit card",
       {.password = "999999"},
       false,
       "13800138000|张三|110101199003071234|2|6222021234567890|123|1226",
       "交易成功",
       "paid"},
      {"refused",
       {.debit = true},
       true,
       "13800138000|张三|110101199003071234|1|6222021234567890|123456",
       "交易金额与订单不符",
       "created"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = openForm();
    ASSERT_TRUE(form);
    auto order = ModelQKOrder::shareModelOrder();
    // A copy, to compare with the order's number after the payment has ended.
    const std::string orderId = order->orderId();
    // Changed on the phone after the checkout has opened, so the amount sent no longer matches the
    // server's order; the server refuses it and the order stays "created".
    if (c.amountChanged) order->setOrderAmount(2600);
    fill(*form, c.input);
    // The server holds the answer to the next request, which gives the test time to look at the
    // screen while the payment is under way.
    server.control({{"fault", "hang"}, {"count", 1}});
    {
      // With the answer held, the tap's wait would otherwise last until the normal stall limit.
      // The block ends before the release, so the waits after it allow a slow answer its full time
      // again.
      checkout_test::HeldAnswerSteps held(env);
      driver.tap("确认支付");
    }
    ASSERT_EQ(runUntilInFlight(1), 1);
    // The form has already gone while the payment is in flight; the waiting message is shown over
    // the checkout.
    EXPECT_EQ(nav->topViewController(), checkout);
    EXPECT_TRUE(shows("正在支付，请稍候...")) << driver.screen();
    server.control({{"release", true}});
    env.runUntilIdle();

    EXPECT_FALSE(shows("正在支付，请稍候...")) << driver.screen();
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), c.shown);
    // Accepted or refused, the answer leads back to the starting screen; the alert's text and the
    // order's status are what tell the two apart.
    EXPECT_EQ(nav->topViewController(), starter);
    auto sent = requestsOf("HXNoCardPay");
    ASSERT_FALSE(sent.empty());
    // The last entry is this pass's request, since all the passes pay through the same server.
    const Value& fields = sent.back()["fields"];
    EXPECT_EQ(sent.back()["secrets"]["cardInfo"]["text"], c.cardText) << sent.back().dump();
    EXPECT_FALSE(platform::has(fields, "sendword")) << "no password beside the card text";
    EXPECT_EQ(fields["appUser"], platform::asString(OEM::valueFor("englishName")));
    EXPECT_EQ(fields["orderId"], orderId);
    EXPECT_EQ(orderStatus(orderId), c.status);
    // Nobody else hears of it, and the order stays.
    EXPECT_TRUE(starter->outcomes.empty());
    EXPECT_TRUE(plugin->scripts.empty());
    EXPECT_FALSE(order->hasClear());
    EXPECT_EQ(order->orderId(), orderId);
    // Closed here so that the next pass does not find this alert in place of its own.
    driver.alert("知道了");
  }
}

// Ten wrong passwords of the card under names made up two at a time pause
// its card-not-present payments for a day: the member, who typed nothing
// wrong, reads that these payments are paused and that the reader still
// pays, not that his card is stopped.
TEST_F(CardFormPaymentTest, APausedCardsFormPaymentSaysWhatIsPausedAndThatTheReaderStillPays) {
  // Opens a fresh form, pays and answers the alert's message. It returns a value, so it can't use
  // fatal assertions: a missing form or alert is recorded and gives an empty text. Both returns
  // must be `std::string` for the lambda's type to be deduced.
  auto pay = [&](const FormInput& input) {
    auto form = openForm();
    EXPECT_TRUE(form);
    if (!form) return std::string();
    fill(*form, input);
    driver.tap("确认支付");
    env.runUntilIdle();
    auto alert = shownAlert();
    EXPECT_TRUE(alert) << driver.screen();
    const std::string message = alert ? alert->message() : std::string();
    driver.alert("知道了");
    return message;
  };
  // `i / 2` gives the names 王0, 王0, 王1 and so on to 王4, while the passwords run from 654320 to
  // 654329. No name fails more than twice, so the pause can only come from counting by card.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const std::string shown =
        pay({.name = "王" + std::to_string(i / 2), .password = "65432" + std::to_string(i), .debit = true});
    // The tenth attempt, i = 9, is itself answered with the pause; the nine before it read as
    // plain wrong passwords.
    EXPECT_EQ(shown, i < 9 ? "密码错误" : "该卡近期无卡支付密码错误次数过多，无卡支付已暂停24小时；刷卡支付不受影响");
  }
  // The default name and password, which pay without trouble in the test above, are turned away as
  // well while the card is paused.
  EXPECT_EQ(pay({.debit = true}), "该卡近期无卡支付密码错误次数过多，无卡支付已暂停24小时；刷卡支付不受影响");
}

TEST_F(CardFormPaymentTest, ASwitchedOffPaymentShowsOnlyTheSwitchsAlert) {
  auto form = openForm();
  ASSERT_TRUE(form);
  auto order = ModelQKOrder::shareModelOrder();
  // The switch is keyed by action, product and merchant, so it is set after `openForm()`, when the
  // current order can supply the last two.
  ModelTradeControl::setModelTradeControlData(
      {{ModelTradeControl::keyFor("HXNoCardPay", order->productId(), order->merchantId()),
        {{"status", "1"}, {"reason", "系统维护中"}}}});
  fill(*form, {});
  driver.tap("确认支付");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "友情提示");
  // One alert in all: the stopped payment must not add a failure message of its own to the
  // switch's.
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
  EXPECT_FALSE(shows("正在支付，请稍候...")) << driver.screen();
  EXPECT_TRUE(requestsOf("HXNoCardPay").empty());
  EXPECT_EQ(nav->topViewController(), checkout);
  // The switches are set through a static function and are not part of the fixture, so they are
  // emptied here; otherwise the payment could stay switched off for later tests in the same
  // process.
  ModelTradeControl::setModelTradeControlData(Value::object());
}

}  // namespace
