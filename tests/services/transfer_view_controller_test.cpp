// The transfer to a payee card: the two kinds, the arrival speed of a
// remittance, the checks and the order with the payee remark, refused
// when a payee field holds the remark's separator.
#include "services/transfers/transfer_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/money_text_field.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Takes a payee card through the transfer form up to the checkout. The tests open the form with
// openTransfer for kind "1" or "2", type an amount, tap 下一步 and then read either the message shown
// or the one ModelQKOrder that the form and the tests share. That order outlives a screen, so
// openTransfer clears it once the form is up, and a test that wants leftovers in it has to put
// them there afterwards. The card made here sets no remark, and the payee text expected from it
// ends in a comma with nothing behind it.
ModelBankCard payeeCard() {
  ModelBankCard card;
  card.setCardUserName("张三");
  card.setCardBankName("中国工商银行");
  card.setCardCardNo("6222021234567890");
  card.setCardProv("上海");
  card.setCardCity("上海市");
  card.setBankCityId("310100");
  card.setBankId("03");
  card.setBranchBankId("102290000");
  return card;
}

class TransferTest : public services_test::ServicesTest {
 protected:
  std::shared_ptr<TransferViewController> openTransfer(const std::string& viewType,
                                                       const ModelBankCard& card = payeeCard()) {
    // The screen is made by its registered name, as the menu would do it, so a missing
    // registration shows up here as a null pointer.
    auto screen = std::dynamic_pointer_cast<TransferViewController>(ui::createScreen("TransferViewController"));
    EXPECT_TRUE(screen) << "TransferViewController is not registered";
    // EXPECT_TRUE records the failure but runs on, and ASSERT cannot be used in a function that
    // returns a value. Callers get nullptr and must assert it before using the screen.
    if (!screen) return nullptr;
    // The kind travels as text in the menu item, and both it and the card are set before the push
    // so that they are there when the view is built.
    screen->setMenuItem({{"title", "转账"}, {"class", "TransferViewController"}, {"viewType", viewType}});
    screen->setTheBankCard(card);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    ModelQKOrder::clearOrder();
    return screen;
  }
  // Raises the speed panel, spins to the row and taps the button.
  void pickSpeed(TransferViewController& screen, int row, const std::string& button) {
    driver.tap("@zhuanzhangTypeButton");
    // An ASSERT in a helper leaves only the helper. The test goes on after a failed spin, with the
    // button not tapped.
    ASSERT_TRUE(screen.modePicker->spinTo(row, 0));
    driver.tap(button);
  }
  bool handedOff() const {
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }
};

TEST_F(TransferTest, ARemittanceFollowsTheArrivalSpeedAndIsPaidByCardOnly) {
  auto screen = openTransfer("1");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "转账汇款");
  EXPECT_EQ(screen->moneyTxt->maxNumber(), "50000");
  EXPECT_FALSE(screen->typeView->isHidden());
  EXPECT_EQ(screen->usernameTxt->text(), "张三");
  EXPECT_EQ(screen->cardCityTxt->text(), "上海 上海市");
  EXPECT_EQ(screen->zhuanzhangTypeButton->titleForState(ui::kStateNormal), "快速转账");
  // The steps run on one screen and build on each other. Row -1 skips the picker and checks the
  // starting speed. The third step spins to row 0 but cancels, so it must still show 普通汇款 and
  // product 0000000000 from the second step; only 确定 takes the row over.
  struct Step {
    int row;
    const char* button;
    const char* title;
    const char* product;
  } steps[] = {
      {-1, "", "快速转账", "0000000001"},  // the picker never opened
      {1, "确定", "普通汇款", "0000000000"},
      {0, "取消", "普通汇款", "0000000000"},
      {0, "确定", "快速到账", "0000000001"},
  };
  // Typed once for all four steps: the form has to keep its amount while the checkout lies on top.
  // Each order then holds 100 yuan as 10000 fen.
  driver.type("@moneyTxt", "100");
  for (const auto& s : steps) {
    SCOPED_TRACE(s.title);
    if (s.row >= 0) pickSpeed(*screen, s.row, s.button);
    EXPECT_EQ(screen->zhuanzhangTypeButton->titleForState(ui::kStateNormal), s.title);
    driver.tap("下一步");
    ASSERT_TRUE(handedOff()) << driver.screen();
    auto order = ModelQKOrder::shareModelOrder();
    EXPECT_EQ(order->merchantId(), "0002000003");
    EXPECT_EQ(order->merchantName(), "转账汇款");
    EXPECT_EQ(order->productId(), s.product);
    EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}}));
    EXPECT_EQ(order->orderAmount(), 10000);
    EXPECT_EQ(order->mobileNo(), kMember);
    EXPECT_EQ(order->orderDesc(), "6222021234567890");
    EXPECT_EQ(order->orderRemark(), "张三,310100,03,102290000,");
    // Back to the form, since the next step needs its speed button and 下一步 again.
    driver.back();
  }
}

TEST_F(TransferTest, ASuperFastTransferOffersBothPayTypes) {
  auto screen = openTransfer("2");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "极速转账");
  EXPECT_EQ(screen->moneyTxt->maxNumber(), "100000");
  EXPECT_TRUE(screen->typeView->isHidden());
  EXPECT_EQ(screen->moneyLbl->text(), "转账金额");
  EXPECT_EQ(screen->moneyTxt->placeholder(), "请输入转账金额");
  screen->zhuanzhangType = 1;  // ignored by this kind
  // What an earlier order left: a screen to tell and a type.
  auto order = ModelQKOrder::shareModelOrder();
  // These leftovers are set after openTransfer, whose clearOrder would otherwise remove them. The
  // same pointer is read after the tap, so the checks below show that the form resets the shared
  // order itself.
  order->setViewController(starter);
  order->setOrderType(5);
  // The amount goes over in fen: 0.53 yuan must arrive as 53.
  driver.type("@moneyTxt", "0.53");
  driver.tap("下一步");
  ASSERT_TRUE(handedOff()) << driver.screen();
  EXPECT_EQ(order->merchantId(), "0002000005");
  EXPECT_EQ(order->merchantName(), "极速转账");
  EXPECT_EQ(order->productId(), "0000000002");
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000001", "账户支付"}, {"0000000", "刷卡支付"}}));
  EXPECT_EQ(order->orderAmount(), 53);
  EXPECT_EQ(order->viewController(), nullptr);
  EXPECT_EQ(order->orderType(), 0u);
  EXPECT_FALSE(order->needHandsign());
}

TEST_F(TransferTest, TheChecksAndThePayeeRemarkRefuseBeforeAnyOrder) {
  // Each case spoils one thing in an otherwise good form, so just one check can answer. The
  // lambdas capture nothing, which lets them convert to the plain function pointer.
  struct Case {
    const char* what;
    void (*change)(ModelBankCard&);
    const char* yuan;
    const char* message;
  } cases[] = {
      {"no holder", [](ModelBankCard& c) { c.setCardUserName(""); }, "10", "请输入收款人!"},
      {"no bank", [](ModelBankCard& c) { c.setCardBankName(""); }, "10", "请输入收款银行!"},
      {"no number", [](ModelBankCard& c) { c.setCardCardNo(""); }, "10", "请输入银行卡卡号!"},
      {"no amount", [](ModelBankCard&) {}, "", "请输入正确的金额!"},
      {"comma in the holder", [](ModelBankCard& c) { c.setCardUserName("张,三"); }, "10",
       TransferViewController::kCommaInPayee},
      {"comma in the remark", [](ModelBankCard& c) { c.setRemark("房租,三月"); }, "10",
       TransferViewController::kCommaInPayee},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh card for each case, or the damage of one case would carry over into the next.
    ModelBankCard card = payeeCard();
    c.change(card);
    auto screen = openTransfer("1", card);
    ASSERT_TRUE(screen);
    driver.type("@moneyTxt", c.yuan);
    driver.tap("下一步");
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    EXPECT_FALSE(handedOff());
    EXPECT_TRUE(requestsOf("RequestOrder").empty());
    // The last two cases expect the same text. A message still standing from the first of them
    // would let the second pass without a check of its own.
    letMessagesGo();
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(TransferTest, ABlankHolderPassesAndAMissingFieldIsWrittenEmpty) {
  ModelBankCard card;
  // One blank is not an empty holder, so it passes the check that refuses "". The city, bank and
  // branch ids and the remark are not set, and each is written as an empty field: a blank, then
  // four commas. The province is set but does not appear in the text.
  card.setCardUserName(" ");
  card.setCardBankName("银行");
  card.setCardCardNo("6222021234567890");
  card.setCardProv("上海");
  auto screen = openTransfer("2", card);
  ASSERT_TRUE(screen);
  driver.type("@moneyTxt", "1");
  driver.tap("下一步");
  ASSERT_TRUE(handedOff()) << driver.screen();
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderRemark(), " ,,,,");
}

TEST_F(TransferTest, TheSpeedPanelRisesOnceAndAParkedPanelStays) {
  auto screen = openTransfer("1");
  ASSERT_TRUE(screen);
  const double bottom = screen->view()->bounds().height();
  // Hidden means parked just below the view, the panel's top at the view's height; raised means
  // its lower edge is at that height.
  EXPECT_EQ(screen->pickerVuew->frame().y(), bottom);
  driver.tap("@zhuanzhangTypeButton");
  // A second tap must not lift the panel again. If each tap moved it up by its own height, its
  // lower edge would end above the bottom of the view. The two hide calls check the same for the
  // way down.
  driver.tap("@zhuanzhangTypeButton");
  EXPECT_EQ(screen->pickerVuew->frame().maxY(), bottom);
  screen->hidePickerView();
  env.runUntilIdle();
  screen->hidePickerView();
  env.runUntilIdle();
  EXPECT_EQ(screen->pickerVuew->frame().y(), bottom);
}

TEST_F(TransferTest, APaidTransferRecordsThePayee) {
  auto screen = openTransfer("2");
  ASSERT_TRUE(screen);
  driver.type("@moneyTxt", "12.5");
  driver.tap("下一步");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  // The size is asserted first because the next line reads element 0. The single request is
  // already there when the checkout has opened, before any payment is made in this test.
  ASSERT_EQ(requestsOf("RequestOrder").size(), 1u);
  auto registered = requestsOf("RequestOrder")[0]["fields"];
  EXPECT_EQ(platform::stringOf(registered, "orderRemark"), "张三,310100,03,102290000,") << registered.dump();
  // 12.5 yuan is registered as 1250 fen.
  EXPECT_EQ(platform::stringOf(registered, "orderAmt"), "1250") << registered.dump();
}

}  // namespace
