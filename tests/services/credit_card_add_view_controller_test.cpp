// The entry of a credit card not in the list: the save checks, the
// repayment day, the number read by the card reader (reporting from its
// own thread) and the card repaid by card at the checkout.
#include "services/credit_cards/credit_card_add_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/jx_text_field.h"
#include "app/widgets/long_number_field.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/thread.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/image.h"
#include "services/credit_cards/creditcard_payment_view_controller.h"
#include "services/credit_cards/jx_select_view.h"
#include "tests/services/services_test_support.h"

namespace {

// Adds a second thread to the services fixture, so that a test can let the card reader report from
// outside the main thread as a real one does.
class CardEntryTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The thread is started only when the base SetUp went through.
    if (IsSkipped() || HasFatalFailure()) return;
    readerThread.start();
  }
  void TearDown() override {
    // Stopped before the base is torn down, so the thread can't report into a fixture that is
    // going away.
    readerThread.stop();
    ServicesTest::TearDown();
  }

  std::shared_ptr<CreditCardAddViewController> openEntry() {
    return open<CreditCardAddViewController>("CreditCardAddViewController");
  }
  // Null as soon as another screen is on top. fill and tapCardReader use the result unchecked, so
  // call them with the entry in front.
  std::shared_ptr<CreditCardAddViewController> screen() const {
    return std::dynamic_pointer_cast<CreditCardAddViewController>(nav->topViewController());
  }
  void fill(const std::string& name, const std::string& number, const std::string& again) {
    driver.clear("@cardName");
    // The number fields are emptied as a whole, as the field's clear button does.
    screen()->cardNumber->setText("");
    screen()->cardNumber2->setText("");
    // Typed through the driver, so the number fields handle the text as they would a user's input.
    driver.type("@cardName", name);
    driver.type("@cardNumber", number);
    driver.type("@cardNumber2", again);
  }
  std::shared_ptr<CreditcardPaymentViewController> repaymentOnTop() const {
    return std::dynamic_pointer_cast<CreditcardPaymentViewController>(nav->topViewController());
  }
  // A tap on a button of the day sheet's toolbar.
  void tapSheet(CreditCardAddViewController& screen, const std::string& title) {
    for (const auto& item : screen.dateToolbar->items()) {
      if (item->title() == title) {
        item->trigger();
        env.runUntilIdle();
        return;
      }
    }
    ADD_FAILURE() << "no " << title << " on the day sheet";
  }
  // The card reader button at the right of the first number field.
  void tapCardReader() {
    // The button is the field's right view, not a control of its own on the screen, so it is
    // fetched from there.
    auto button = std::dynamic_pointer_cast<ui::Button>(screen()->cardNumber->rightView());
    ASSERT_TRUE(button) << "no card reader button";
    ASSERT_TRUE(button->currentImage());
    EXPECT_EQ(button->currentImage()->name(), "cardSwipe.png");
    EXPECT_EQ(screen()->cardNumber->rightViewMode(), ui::ViewMode::Always);
    button->simulateTap();
    env.runUntilIdle();
  }

  // Used when a test passes it to reader->reportFrom.
  platform::Thread readerThread{"card reader"};
};

TEST_F(CardEntryTest, TheSaveChecksRunInTheirOrder) {
  struct Case {
    const char* name;
    const char* number;
    const char* again;
    const char* message;  // a short message
    // Each row passes the checks before its own. With everything empty the number is complained
    // about first, so it comes before the name; 11 digits are refused and 12 accepted; the
    // comparison of the two numbers comes last and answers with an alert.
    const char* alert;    // or the alert "错误提示"
  } cases[] = {
      {"", "", "", "卡号不得为空", ""},
      {"张三", "62220212345", "62220212345", "卡号输入不正确", ""},
      {"", "622202123456", "622202123456", "姓名不得为空", ""},
      {"张三", "6222021234567890", "6222021234567891", "", "两次卡号不一致"},
  };
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "新增信用卡");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    fill(c.name, c.number, c.again);
    driver.tap("下一步");
    if (*c.message) {
      EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    } else {
      EXPECT_EQ(alertText(), std::string("错误提示|") + c.alert);
      // The alert has to be closed before the next case can use the form.
      driver.alert("确定");
    }
    EXPECT_EQ(nav->topViewController(), screen);
    // Clears the short message, so that the next case can't pass on the text of this one.
    letMessagesGo();
  }
}

TEST_F(CardEntryTest, ASavedCardOpensItsRepaymentWithTheDigitsAndTheDay) {
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  // Day 1 is preset, so a card can be saved without opening the day sheet.
  EXPECT_EQ(screen->selectview1->textFiled->text(), "1");
  EXPECT_EQ(screen->selectview1->button->tag(), CreditCardAddViewController::kDropDownButtonTag);
  // A blank is a name; the same digits grouped apart are the same number.
  fill(" ", "622202123456", "");
  // Grouped differently on purpose: "622 20212 3456" and the first field hold the same twelve
  // digits, so comparing the shown texts would wrongly find a difference.
  screen->cardNumber2->setText("622 20212 3456");
  driver.tap("下一步");
  auto repayment = repaymentOnTop();
  ASSERT_TRUE(repayment) << driver.screen();
  // The card gets the bare digits without the field's grouping.
  EXPECT_EQ(repayment->card.cardCardNo(), "622202123456");
  EXPECT_EQ(repayment->card.cardUserName(), " ");
  EXPECT_EQ(repayment->card.repaymentDate(), "1");
  EXPECT_EQ(repayment->card.cardIdx(), "");
  driver.back();
  EXPECT_EQ(screen->cardNumber->numberText(), "622202123456") << "the form keeps its input";

  // Row 27 confirmed is the 28th; a row chosen and cancelled changes nothing.
  screen->selectview1->button->sendActionsForControlEvents(ui::kTouchDown);
  env.runUntilIdle();
  ASSERT_TRUE(screen->datePicker);
  // The days 1 to 28, which every month has.
  EXPECT_EQ(screen->datePicker->numberOfRowsInComponent(0), 28);
  // Rows count from 0, so row 27 is day 28.
  ASSERT_TRUE(screen->datePicker->spinTo(27, 0));
  tapSheet(*screen, "确定");
  EXPECT_EQ(screen->selectview1->textFiled->text(), "28");
  screen->selectview1->button->sendActionsForControlEvents(ui::kTouchDown);
  env.runUntilIdle();
  EXPECT_EQ(screen->datePicker->selectedRowInComponent(0), 27) << "the last day preselected";
  // Row 3 would be day 4. Cancelling has to drop it and keep the day confirmed before.
  ASSERT_TRUE(screen->datePicker->spinTo(3, 0));
  tapSheet(*screen, "取消");
  // huankuanDate holds the row and not the day: 27 here, while the field and the saved card say
  // "28".
  EXPECT_EQ(screen->huankuanDate, 27);
  driver.tap("下一步");
  ASSERT_TRUE(repaymentOnTop());
  EXPECT_EQ(repaymentOnTop()->card.repaymentDate(), "28");
}

TEST_F(CardEntryTest, TheReadNumberFillsBothFieldsInGroupsOfFour) {
  // Sixteen digits fill four groups; eighteen leave a last group of two.
  struct Case {
    const char* read;
    const char* shown;
  } cases[] = {
      {"6222021234567890", "6222 0212 3456 7890"},
      {"622202123456789012", "6222 0212 3456 7890 12"},
  };
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  // From here on the reports come from the reader's thread, so the screen has to bring them to the
  // main thread, and each report is followed by runUntilIdle before anything is checked.
  reader->reportFrom(&readerThread);
  reader->onGetCardNo([](FakeReaderAdapter& a) {
    // The reader says twice that it waits for the card.
    a.reportState(1, "请刷卡");
    a.reportState(1, "请刷卡");
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    tapCardReader();
    env.runUntilIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(nav->topViewController())) << driver.screen();
    // Two controllers up to the entry plus one swipe screen. Pushing for each report would make
    // four.
    EXPECT_EQ(nav->viewControllers().size(), 3u) << "one swipe screen for two reports";
    reader->reportCardNo(c.read);
    env.runUntilIdle();
    EXPECT_EQ(nav->topViewController(), screen);
    // The second read replaces the first number. Were it added to the old text, the field would
    // hold 34 digits.
    EXPECT_EQ(screen->cardNumber->text(), c.shown);
    EXPECT_EQ(screen->cardNumber2->text(), c.shown);
  }

  // A failed read shows the reader's text and leaves the fields.
  tapCardReader();
  env.runUntilIdle();
  // The failure closes the swipe screen just as a number does, but it brings an alert and leaves
  // the last number in place.
  reader->reportCardNoFailed("读卡失败，请重试");
  env.runUntilIdle();
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(alertText(), "提示|读卡失败，请重试");
  driver.alert("确定");
  EXPECT_EQ(screen->cardNumber->text(), "6222 0212 3456 7890 12");
}

TEST_F(CardEntryTest, ACardReadCreditCardIsRepaidByCard) {
  // The payment mode is seeded for the very number the reader reports below.
  seed({{"creditPayMode", {{"accountNo", "6222021234567890"}, {"payMode", "01"}}}});
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  reader->onGetCardNo([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  tapCardReader();
  reader->reportCardNo("6222021234567890");
  env.runUntilIdle();
  // The name is all that is left to type, since the reader filled both number fields.
  driver.type("@cardName", "张三");
  driver.tap("下一步");
  ASSERT_TRUE(repaymentOnTop()) << driver.screen();
  driver.type("@moneyTxt", "88");
  driver.tap("下一步");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  // Kept before paying, to ask the server for this order's status afterwards.
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();

  // Paying reads card data, a separate request from the card number read above, so the reader
  // needs a second callback to bring up the swipe screen.
  reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  driver.tapBarItem("下一步");
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  reader->reportCardData(checkout_test::kCardData, std::string("123456"));
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  EXPECT_EQ(orderStatus(orderId), "paid");
  // The effects show what the payment did on the server: a single repayment, made to the credit
  // card that was read.
  auto effects = server.control({{"get", "paidEffects"}})["paidEffects"];
  ASSERT_EQ(effects.size(), 1u) << effects.dump();
  EXPECT_EQ(platform::stringOf(effects[0], "kind"), "repayment");
  EXPECT_EQ(platform::stringOf(effects[0], "cardNo"), "6222021234567890");
  // The remark carries the name first and the repayment day last, here the preset "1"; the fields
  // between them stay empty but keep their commas.
  EXPECT_EQ(platform::stringOf(effects[0], "remark"), "张三,,,,1");
  EXPECT_EQ(platform::stringOf(effects[0], "productId"), "0000000000");
}

}  // namespace
