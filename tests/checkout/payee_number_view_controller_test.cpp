// The payee number check shared by the face-to-face payment and the
// transfer: the two number fields, the name lookup at the stand-in payment
// server and its answers.
#include "checkout/payee_number_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/contacts.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using platform::Value;

constexpr const char* kLookupPayee = "13900139000";

class PayeeNumberTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    OrderEntryTest::SetUp();
    // The base set-up may have skipped or failed the test. Stopping here avoids adding a user to a
    // server that may not be ready.
    if (IsSkipped() || HasFatalFailure()) return;
    // The identity number is registered only so that a later test can prove it never shows up on
    // the payer's screen.
    addUser({{"mobileNo", kLookupPayee}, {"realName", "李四"}, {"certPid", "110101199003071234"}});
  }

  // Types the numbers (an empty one is left alone), then editing ends.
  void enterNumbers(PayeeNumberViewController& screen, const std::string& first,
                    const std::string& second) {
    if (!first.empty()) driver.type("@recvPhoneTxt", first);
    if (!second.empty()) driver.type("@recvPhoneTxt2", second);
    // Ending the editing is what sets off the number check, and the loop then runs until a lookup,
    // if one was sent, has been answered.
    screen.view()->endEditing(false);
    env.runUntilIdle();
  }

  std::vector<Value> lookups() { return requestsOf("UserInfoQuery"); }
};

// Both screens, the transfer behind its trade-control gate (open here).
const char* const kPayeeScreens[] = {"PaymentViewController", "AccountPaymentViewController"};

TEST_F(PayeeNumberTest, NumbersAreCheckedWhenEditingEndsAndAGoodPairIsLookedUp) {
  // A first number alone is not yet an error, but a second without a first is. The pair starting
  // with 128 has eleven digits and matches, so only its prefix is at fault. "1380013800" has ten
  // digits and gets the length message rather than the mismatch one.
  struct Case {
    const char* first;
    const char* second;
    const char* message;  // empty: none
    bool lookedUp;
  } cases[] = {
      {"13800138000", "", "", false},
      {"", "13800138000", "请输入收款人手机号码!", false},
      {"12800138000", "12800138000", "请输入正确的手机号！", false},
      {"13800138000", "1380013800", "输入的手机号码少于11位。", false},
      {"13800138000", "13800138001", "两次输入的手机号不一致！", false},
      {"13800138000", "13800138000", "", true},
  };
  for (const char* className : kPayeeScreens) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(className) + " " + c.first + " / " + c.second);
      // The requests add up over all cases of both screens, so each case compares with the count
      // before it. Only the last case of each screen adds one.
      std::size_t before = lookups().size();
      auto screen = open<PayeeNumberViewController>(className);
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->recvPhoneTxt->tag(), 1300);
      EXPECT_EQ(screen->recvPhoneTxt2->tag(), 1301);
      enterNumbers(*screen, c.first, c.second);
      if (*c.message) {
        EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
      } else {
        EXPECT_FALSE(showsAnyMessage()) << driver.screen();
      }
      auto sent = lookups();
      ASSERT_EQ(sent.size(), before + (c.lookedUp ? 1 : 0));
      if (c.lookedUp) {
        EXPECT_EQ(platform::stringOf(sent.back()["fields"], "mobileNo"), c.second);
        EXPECT_EQ(platform::stringOf(sent.back()["fields"], "transType"), "01");
      }
      nav->popToRootViewController(false);
      // Messages outlast the screen that raised them. They have to be gone before the next case,
      // or it would find the previous one's text.
      letMessagesGo();
    }
  }
}

TEST_F(PayeeNumberTest, ATwelfthCharacterIsRefused) {
  auto screen = open<PayeeNumberViewController>("PaymentViewController");
  ASSERT_TRUE(screen);
  // Twelve characters are typed here and thirteen into the second field. Each keeps its first
  // eleven.
  driver.type("@recvPhoneTxt", "138001380001");
  driver.type("@recvPhoneTxt2", "1390013900099");
  EXPECT_EQ(screen->recvPhoneTxt->text(), "13800138000");
  EXPECT_EQ(screen->recvPhoneTxt2->text(), "13900139000");
}

TEST_F(PayeeNumberTest, TheLookupShowsTheRegisteredNameOnly) {
  addUser({{"mobileNo", "13700137000"}, {"realName", ""}});
  struct Case {
    const char* number;
    const char* fault;  // of the server's answer; empty: none
    const char* name;
    const char* message;
  } cases[] = {
      {kLookupPayee, "", "李四", ""},
      {"13700137000", "", "--", ""},
      {"13600136000", "", "--", "用户不存在"},
      {kLookupPayee, "malformedXml", "", "网络错误，请稍后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number + std::string(" ") + c.fault);
    auto screen = open<PayeeNumberViewController>("AccountPaymentViewController");
    ASSERT_TRUE(screen);
    // Cleared first, so that any text found afterwards was written by this lookup, and an empty
    // label after the malformed answer means nothing was written.
    screen->receiveName->setText("");
    // The fault is set after the screen has opened and just before the numbers are entered, so
    // that it hits the lookup's answer.
    if (*c.fault) server.control({{"fault", c.fault}});
    enterNumbers(*screen, c.number, c.number);
    EXPECT_EQ(screen->receiveName->text(), c.name);
    if (*c.message) {
      EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    }
    // The payee's identity never reaches the payer.
    EXPECT_EQ(driver.screen().find("110101199003071234"), std::string::npos);
    nav->popToRootViewController(false);
    letMessagesGo();
  }
}

TEST_F(PayeeNumberTest, TheAddressBookNumberGoesIntoBothFieldsAndIsLookedUp) {
  auto screen = open<PayeeNumberViewController>("PaymentViewController");
  ASSERT_TRUE(screen);
  driver.tap("通讯录");
  auto picker = std::dynamic_pointer_cast<device::PeoplePickerNavigationController>(
      ui::Application::shared()->topViewController());
  ASSERT_TRUE(picker) << driver.screen();
  // The entry is formatted as address books often keep it. The country code, space and hyphens
  // must be removed: "+86 139-0013-9000" becomes "13900139000" in both fields.
  picker->selectPerson({"四", {}, "李", {{device::kPhoneMobileLabel, "+86 139-0013-9000"}}});
  env.runUntilIdle();
  EXPECT_EQ(screen->recvPhoneTxt->text(), kLookupPayee);
  EXPECT_EQ(screen->recvPhoneTxt2->text(), kLookupPayee);
  EXPECT_EQ(screen->receiveName->text(), "李四");
  // Filling two fields at once must still lead to a single lookup, not one for each field.
  ASSERT_EQ(lookups().size(), 1u);
  EXPECT_EQ(platform::stringOf(lookups()[0]["fields"], "mobileNo"), kLookupPayee);
}

}  // namespace
