// A new payee card: the account screens' choosers, the checks in their
// order, the confirmation that opens the transfer to the card, and the
// number read with a reader reporting from its own thread.
#include "services/transfers/transfer_card_add_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "account/account_screens.h"
#include "app/widgets/long_number_field.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/thread.h"
#include "platform/ui/image.h"
#include "services/transfers/transfer_view_controller.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;

// Fills in a new payee card and follows it to the transfer form, with the bank choices made either
// on the choosers' screens or set directly. The chosen ids are kept beside the texts on show and
// go into the branch request and the payee text. A card number can also come from the reader,
// which in one test reports from a thread of its own. That thread runs during each test, and the
// reader has to be taken off it before it stops.
class PayeeEntryTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it is asked
    // for here before anything builds on the base.
    if (IsSkipped() || HasFatalFailure()) return;
    registerAccountScreens();
    readerThread.start();
  }
  void TearDown() override {
    // The order matters: first the reader lets go of the thread, then the thread stops, and only
    // then does the base take down what both used.
    reader->reportFrom(nullptr);
    readerThread.stop();
    ServicesTest::TearDown();
  }

  std::shared_ptr<TransferCardAddViewController> openEntry(std::int64_t viewType = 2) {
    auto screen = std::make_shared<TransferCardAddViewController>();
    screen->setViewType(viewType);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }

  // A whole form, its choices made as the choosers would make them.
  void fillForm(TransferCardAddViewController& screen) {
    driver.type("@cardName", "张三");
    // The setters stand in for the choosers and take the same kind of dictionary. The bank and its
    // branch both use the keys bankName and bankId, so only the setter tells them apart.
    screen.setTheBank({{"bankName", "中国工商银行"}, {"bankId", "102"}});
    driver.type("@cardNo", "6222021234567890");
    driver.type("@cardNo2", "6222021234567890");
    screen.setTheProvince({{"provinceName", "上海市"}, {"provinceCode", "310000"}});
    screen.setTheCity({{"cityName", "上海市"}, {"cityCode", "310100"}});
    screen.setTheBankBranch({{"bankName", "中国工商银行上海市人民路支行"}, {"bankId", "10231010001"}});
  }

  // The reader button at the right end of the number field.
  void tapCardReader(TransferCardAddViewController& screen) {
    auto button = std::dynamic_pointer_cast<ui::Button>(screen.cardNo->rightView());
    ASSERT_TRUE(button) << "no card reader button";
    EXPECT_EQ(button->currentImage()->name(), "cardSwipe.png");
    EXPECT_EQ(screen.cardNo->rightViewMode(), ui::ViewMode::Always);
    button->simulateTap();
    env.runUntilIdle();
  }

  platform::Thread readerThread{"card reader"};
};

TEST_F(PayeeEntryTest, TheChoosersFillTheirFieldsAndNarrowTheNextOnes) {
  auto screen = openEntry();
  EXPECT_EQ(screen->title(), "添加转账账户信息");
  driver.tap("@bankChoice");
  driver.select("中国工商银行");
  // A choice closes the chooser by itself, so the entry must be on top again before the next field
  // is tapped.
  EXPECT_EQ(nav->topViewController(), screen) << driver.screen();
  EXPECT_EQ(screen->bankTxt->text(), "中国工商银行");
  EXPECT_EQ(screen->bankId, "102");
  driver.tap("@provinceChoice");
  driver.select("上海市");
  driver.tap("@cityChoice");
  driver.select("上海市");
  EXPECT_EQ(screen->provinceId, "310000");
  EXPECT_EQ(screen->cityId, "310100");
  driver.tap("@branchChoice");
  // The branches are asked for by bank, province and city together, so the three earlier choices
  // must all have stored their ids by now.
  Value asked = lastRequestOf("GetBankBranch");
  EXPECT_EQ(asked["bankId"], "102");
  EXPECT_EQ(asked["bankProvinceId"], "310000");
  EXPECT_EQ(asked["bankCityId"], "310100");
  driver.select("中国工商银行上海市人民路支行");
  EXPECT_EQ(screen->bankNameTxt->text(), "中国工商银行上海市人民路支行");
  EXPECT_EQ(screen->branchId, "10231010001");
  // Another bank keeps the later choices.
  screen->setTheBank({{"bankName", "中国银行"}, {"bankId", "104"}});
  EXPECT_EQ(screen->cityId, "310100");
  EXPECT_EQ(screen->branchId, "10231010001");
}

TEST_F(PayeeEntryTest, TheChecksStopAtTheFirstFailureAndTheProvinceIsNotOne) {
  const struct {
    const char* what;
    std::function<void(TransferCardAddViewController&)> change;
    const char* message;
  } cases[] = {
      {"no name", [](TransferCardAddViewController& s) { s.cardName->setText(""); }, "收款人姓名不得为空"},
      {"no bank", [](TransferCardAddViewController& s) { s.bankTxt->setText(""); }, "收款银行不得为空"},
      {"no number", [](TransferCardAddViewController& s) { s.cardNo->setText(""); }, "银行卡号不得为空"},
      {"11 digits", [](TransferCardAddViewController& s) { s.cardNo->setText("6222 0212 345"); }, "请输入正确卡号"},
      {"12 digits differing", [](TransferCardAddViewController& s) { s.cardNo->setText("6222 0212 3456"); },
       "两次卡号不一致"},
      {"no city", [](TransferCardAddViewController& s) { s.bankCityTxt->setText(""); }, "收款银行城市不得为空"},
      {"no branch", [](TransferCardAddViewController& s) { s.bankNameTxt->setText(""); }, "支行名称不得为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = openEntry();
    fillForm(*screen);
    // Cleared in every case. The later cases still get as far as the city and branch messages,
    // which they could not if an empty province stopped the form.
    screen->bankProvinceTxt->setText("");  // the province is not checked
    c.change(*screen);
    driver.tap("下一步");
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    EXPECT_FALSE(shownAlert());
    // Only the missing name is checked for the focus moving to the field at fault.
    if (std::string(c.what) == "no name") {
      EXPECT_TRUE(screen->cardName->isFirstResponder());
    }
    nav->popToRootViewController(false);
    letMessagesGo();
  }
}

TEST_F(PayeeEntryTest, TheConfirmedCardOpensTheTransferToIt) {
  auto screen = openEntry(1);
  fillForm(*screen);
  // The two fields are compared without their blanks, so another grouping is no difference. The
  // alert shows the number as grouped in the first field.
  screen->cardNo2->setText("62220212 3456 7890");  // the same digits grouped otherwise
  driver.tap("下一步");
  EXPECT_EQ(alertText(), "友情提醒|您确定添加的收款银行卡卡号为：6222 0212 3456 7890吗？");
  // Cancelling leaves the form as it was, and the second tap on 下一步 asks again without any new
  // input.
  driver.alert("取消");
  EXPECT_EQ(nav->topViewController(), screen);
  driver.tap("下一步");
  driver.alert("确定");
  auto transfer = std::dynamic_pointer_cast<TransferViewController>(nav->topViewController());
  ASSERT_TRUE(transfer) << driver.screen();
  EXPECT_EQ(transfer->viewType, 1);
  // The card carries the bare digits, although the field and the alert show them in groups.
  EXPECT_EQ(transfer->card.cardCardNo(), "6222021234567890");
  EXPECT_EQ(transfer->card.cardUserName(), "张三");
  EXPECT_EQ(transfer->card.cardBankName(), "中国工商银行");
  EXPECT_EQ(transfer->card.cardBranchName(), "中国工商银行上海市人民路支行");
  EXPECT_EQ(transfer->cardCityTxt->text(), "上海市 上海市");
  // Holder, city id, bank id and branch id joined by commas. The province and the names of bank
  // and branch are left out, and the entry has set no remark, so the text ends in a comma.
  EXPECT_EQ(TransferViewController::payeeRemark(transfer->card), "张三,310100,102,10231010001,");
  driver.back();
  EXPECT_EQ(screen->cardName->text(), "张三") << "the inputs stay";
}

TEST_F(PayeeEntryTest, ANumberReadFillsBothFieldsAndAFailedReadSaysWhy) {
  auto screen = openEntry();
  // From here the reader's reports come in on the other thread, while the screens are changed on
  // the test's side. runUntilIdle has to follow each report before its effect can be read.
  reader->reportFrom(&readerThread);
  reader->onGetCardNo([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  tapCardReader(*screen);
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(nav->topViewController())) << driver.screen();
  // 19 digits show that the last group may be short: 4, 4, 4, 4 and 3.
  reader->reportCardNo("6222021234567890123");
  env.runUntilIdle();
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(screen->cardNo->text(), "6222 0212 3456 7890 123");
  EXPECT_EQ(screen->cardNo2->text(), "6222 0212 3456 7890 123");

  tapCardReader(*screen);
  reader->reportCardNoFailed("读卡失败，请重试");
  env.runUntilIdle();
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(alertText(), "提示|读卡失败，请重试");
  driver.alert("确定");
  // The failed read changes neither the screen nor the number read before.
  EXPECT_EQ(screen->cardNo->text(), "6222 0212 3456 7890 123");
}

}  // namespace
