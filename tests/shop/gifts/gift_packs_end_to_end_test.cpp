// Two members and a gift pack, from the first screen to the money: the
// sender sends a pack from the gift home and pays it at the checkout, by
// card (the scripted reader in the jack) or from the balance; the recipient
// finds it among the received packs, opens it (seeing the sender's design)
// and is credited on its planned day. A goods checkout the sender left
// before gives the pack nothing of its own.
#include <gtest/gtest.h>

#include <string>

#include "app/widgets/picker_shadow_view.h"
#include "app/widgets/custom_picker_view.h"
#include "checkout/freehand_drawing_view.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/format.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "shop/gifts/gift_list_vc.h"
#include "shop/gifts/gift_main_vc.h"
#include "shop/gifts/gift_sending_vc.h"
#include "shop/gifts/receive_detail_gift_vc.h"
#include "shop/gifts/received_gift_cell.h"
#include "shop/gifts/labelled_button.h"
#include "shop/goods_list_view_controller.h"
#include "shop/shop_screens.h"
#include "tests/shop/gifts/gift_test_support.h"

namespace {

using gift_test::kRecipient;
using gift_test::kRecipientName;
using gift_test::kSender;
using platform::Value;

// Each test drives the real screens against the test server. The helpers build on one another:
// sendPack ends at the checkout, payByCard or payFromTheBalance takes over from there, and
// receivedList changes the signed-in member to the recipient. Called in another order they find
// the wrong screen on top and fail.
class GiftPacksEndToEndTest : public gift_test::GiftScreensTest {
 protected:
  void SetUp() override {
    GiftScreensTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it is asked
    // for here before the reader is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The reader waits for the card when asked.
    reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  }

  void openGiftHome() {
    // Going back to the root first lets a test send several packs in a row: whatever checkout or
    // detail screen the last round left is gone before the new home opens.
    nav->popToRootViewController(false);
    env.runUntilIdle();
    open(std::dynamic_pointer_cast<GiftMainVC>(ui::createScreen("GiftMainVC")));
  }

  // The sender fills the form (design `design`, or none) and confirms.
  void sendPack(const std::string& yuan, int design) {
    // An ASSERT that fails in here ends this helper but not the calling test, which then goes on
    // from whatever screen is on top.
    openGiftHome();
    driver.tap("免费送礼包");
    driver.type("@txtFeildMobile1", kRecipient);
    driver.type("@txtFeildMobile2", kRecipient);
    // Tapping the form takes the keyboard from the second number field, and that loss of focus
    // starts the name look-up awaited on the next line.
    driver.tap("@createPaySv");
    ASSERT_TRUE(driver.exists(kRecipientName)) << driver.screen();
    driver.type("@txtFieldMoney", yuan);
    driver.tap("@createPaySv");
    // A negative design skips the panel, so the pack goes out with the form's starting design.
    if (design >= 0) {
      driver.tap("选择礼包");
      driver.tap("@giftDesign" + std::to_string(design));
    }
    letMessagesGo();
    driver.tap("送礼包");
    driver.alert("确定");
    ASSERT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen())) << driver.screen();
  }

  // The checkout's pay type by its place in the picker (0 card, 1 balance).
  void payWith(int choice) {
    driver.select("支付方式");
    auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
    ASSERT_TRUE(checkout && checkout->pickerShadowView);
    // Spinning the wheel selects a row in its single column; the tap on Done is what closes the
    // choice before the checkout moves on.
    ASSERT_TRUE(checkout->pickerShadowView->customPickerView()->dataPickerView()->spinTo(choice, 0));
    driver.tap("Done");
    driver.tapBarItem("下一步");
  }

  void payByCard() {
    payWith(0);
    // The swipe screen has to be on top before the card is reported, as it is the one waiting for
    // the reader.
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    reader->reportCardData(checkout_test::kCardData, "123456");
    env.runUntilIdle();
    auto pad = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
    ASSERT_TRUE(pad) << "a gift pack wants the signature\n" << driver.screen();
    // The pad gets a stroke before Done is tapped, so the payment goes on with a signature that is
    // not blank.
    pad->drawStroke({{40, 60}, {120, 90}, {200, 70}});
    driver.tap("Done");
    paid();
  }

  void payFromTheBalance() {
    payWith(1);
    driver.tap("获取短信验证码");
    // The code is fetched from the server after the tap that asks for it; before that tap there is
    // no code of this payment to read.
    std::string code = platform::stringOf(server.control({{"mobileMac", kSender}}), "code");
    env.advance(2);
    driver.type("@psdInputTextField", gift_test::kPassword);
    driver.type("@smsCodeTextField", code);
    driver.tap("确认支付");
    paid();
  }

  void paid() {
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    // The title is checked without stopping, so a refused payment prints its message and the alert
    // is still closed. A missing alert, in contrast, ends the helper at once.
    EXPECT_EQ(alert->title(), "交易成功") << alert->message();
    driver.alert("确定");
  }

  // The recipient searches the received packs of the last 30 days.
  std::shared_ptr<GiftListVC> receivedList() {
    // The sender is still signed in after paying, so the member changes first and the gift home is
    // opened anew for the recipient. The search keeps its preset days, which include today, so a
    // pack just sent is found. The result is null when no list opened; callers check it.
    signInAs(kRecipient);
    openGiftHome();
    driver.tap("收到的礼包");
    driver.tap("查询");
    return std::dynamic_pointer_cast<GiftListVC>(driver.topScreen());
  }

  std::shared_ptr<LabelledButton> firstItem(GiftListVC& list) {
    // Gives null when the first row is missing or is another kind of cell. The item belongs to the
    // cell as it is now, so it is fetched again after the list has changed.
    auto cell = std::dynamic_pointer_cast<ReceivedGiftCell>(list.tableView->cellForRowAtIndexPath({0, 0}));
    return cell ? cell->item0 : nullptr;
  }

  // Designs and wishes are compared with the app's own lists, not with copied texts.
  std::string listEntry(const char* list, const char* key) {
    return platform::stringOf(*OrinViewController::getDataList(list), key);
  }

  // Read from the server's state, not from a screen, to see what became of an order the app has
  // left.
  platform::Value goodsOrders() { return server.control({{"get", "goodsOrders"}})["goodsOrders"]; }
};

// The number chosen in the panel must come back as the same picture: design 3 shows image3.png.
// Designs 0 and 11 are the two ends of the panel, and a pack without a choice shows the same
// picture as design 9.
TEST_F(GiftPacksEndToEndTest, TheRecipientSeesTheDesignTheSenderChose) {
  const struct {
    int design;  // -1: none chosen
    const char* yuan;
    const char* picture;
  } cases[] = {{1, "1", "image1.png"},  {9, "9", "image9.png"},   {11, "11", "image11.png"},
               {0, "2", "image0.png"},  {-1, "3", "image9.png"}};
  // Packs of earlier rounds stay in the list, so each row has its own amount; it proves that the
  // first item is the pack of this round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.design);
    // The round before ended with the recipient signed in.
    signInAs(kSender);
    sendPack(c.yuan, c.design);
    payByCard();
    auto list = receivedList();
    ASSERT_TRUE(list) << driver.screen();
    // The newest pack comes first.
    auto item = firstItem(*list);
    ASSERT_TRUE(item);
    // rfind with position 0 asks whether the text starts this way, such as "￥11.00 未打开" for the
    // third row; the sender and the day that follow are not compared here.
    EXPECT_EQ(item->visibleText().rfind(platform::format("￥%@.00 未打开", std::string(c.yuan)), 0), 0u)
        << item->visibleText();
    ASSERT_TRUE(item->simulateTap());
    env.runUntilIdle();
    auto detail = std::dynamic_pointer_cast<ReceiveDetailGiftVC>(driver.topScreen());
    ASSERT_TRUE(detail) << driver.screen();
    ASSERT_TRUE(detail->giftWorsImage->image());
    EXPECT_EQ(detail->giftWorsImage->image()->name(), c.picture);
    EXPECT_TRUE(ui::Image::named(c.picture)) << "the picture is among the resources";
  }
}

// Both checkouts go through the same screen class and the shared order, so values of the abandoned
// goods order could slip into the gift's payment. The test makes such an order first and then
// looks for its traces in the payment request.
TEST_F(GiftPacksEndToEndTest, AGoodsCheckoutLeftWithBackLeavesNothingToTheGift) {
  // Done before the goods list is created by its class name below.
  registerShopScreens();
  // The cup costs 1000 and the pack 100, so an amount carried over from the goods order would show
  // in the payment.
  const auto goods = server.control({{"goods",
                                      {{"commodityname", "水杯"},
                                       {"commoditytype", "1"},
                                       {"commodityprice", "1000"},
                                       {"commoditydescri", "水杯的描述"}}},
                                     {"mobile", kRecipient}});
  ASSERT_TRUE(platform::boolOf(goods, "ok")) << goods.dump();
  // The sender buys a cup of the recipient's shop and leaves the checkout.
  auto search = open(std::dynamic_pointer_cast<GoodsListViewController>(ui::createScreen("GoodsListViewController")));
  ASSERT_TRUE(search);
  driver.type("@searchBar_", kRecipient);
  driver.pressReturn("@searchBar_");
  driver.select("水杯");
  driver.tap("下单");
  driver.tapBarItem("下单");
  ASSERT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen())) << driver.screen();
  driver.back();
  // Leaving with back does not withdraw the order: it exists on the server while the gift is paid,
  // which is the situation under test.
  ASSERT_EQ(goodsOrders().size(), 1u);

  sendPack("1", 3);
  payByCard();
  auto pays = requestsOf("TivoxCardPay");
  // One card payment in total, so the request examined below is the gift's.
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(platform::stringOf(pays[0], "respCode"), "0000") << pays[0].dump();
  // The two fields must be absent altogether; an empty value would fail here as well.
  EXPECT_FALSE(platform::has(pays[0]["fields"], "c2corderid")) << pays[0].dump();
  EXPECT_FALSE(platform::has(pays[0]["fields"], "cardPayType")) << pays[0].dump();
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "orderAmt"), "100");
  EXPECT_EQ(goodsOrders()[0]["orderstatus"], "2") << "the goods order waits unpaid";
}

// Follows one pack through its whole life: paid, received closed, opened, and credited a day
// later. The balances at the end show that opening and crediting are separate steps.
TEST_F(GiftPacksEndToEndTest, APackPaidByCardIsOpenedAndCreditedOnItsDay) {
  sendPack("12.5", 3);
  payByCard();
  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u);
  // Designs count from 0 and wishes from 1, so design 3 sends entry "3" of BlessType but entry "4"
  // of GiftWords.
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "blesstype"), listEntry("BlessType", "3"));
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "sendword"), listEntry("GiftWords", "4"));
  // The request carries the amount in hundredths: 12.5 yuan becomes 1250.
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "orderAmt"), "1250");

  auto list = receivedList();
  ASSERT_TRUE(list) << driver.screen();
  ASSERT_EQ(list->arrayReceiveData.size(), 1u);
  auto item = firstItem(*list);
  ASSERT_TRUE(item);
  // In order: the amount with two decimals, the state, the sender's masked number and the day of
  // sending.
  EXPECT_EQ(item->visibleText(), "￥12.50 未打开 138****8000 2024-05-06");
  // One tap does two things: it opens the pack at the server's side of the exchange and brings up
  // the detail screen.
  ASSERT_TRUE(item->simulateTap());
  env.runUntilIdle();
  EXPECT_TRUE(shows("礼包打开成功")) << driver.screen();
  auto detail = std::dynamic_pointer_cast<ReceiveDetailGiftVC>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->labelMoney->text(), "12.50元");
  EXPECT_EQ(detail->giftWorsImage->image()->name(), "image3.png") << "the design the sender chose";
  EXPECT_EQ(detail->labelGiftWords->text(), listEntry("GiftWords", "4"));
  // The planned day is the one after the pack was sent on 2024-05-06.
  EXPECT_EQ(detail->moneyArriveDate->text(), "2024-05-07");

  driver.back();
  // No new search is made: the list already on the stack must show the new state by itself. The
  // item is fetched again, as the one held from before may belong to a replaced cell.
  item = firstItem(*list);
  EXPECT_EQ(item->visibleText(), "￥12.50 已打开 138****8000 2024-05-06");
  auto cell = std::dynamic_pointer_cast<ReceivedGiftCell>(list->tableView->cellForRowAtIndexPath({0, 0}));
  EXPECT_EQ(cell->imageView0->image()->name(), "giftLogoOpen.png");

  // Opened, the pack waits for its planned day: the server's day moves on.
  EXPECT_EQ(balanceOf(kRecipient), gift_test::kRecipientBalance);
  // 86400 seconds are one day, which takes the server from 2024-05-06 to the planned 2024-05-07.
  // The balance checked just before shows that opening alone credits nothing.
  ASSERT_TRUE(platform::boolOf(server.control({{"clock", env.now() + 86400}}), "ok"));
  EXPECT_EQ(balanceOf(kRecipient), gift_test::kRecipientBalance + 1250);
  EXPECT_EQ(balanceOf(kSender), gift_test::kSenderBalance) << "a card pays, not the wallet";
}

// The counterpart of the card payment: here the request has no design or wish, and the recipient
// sees the fallbacks for a record without them.
TEST_F(GiftPacksEndToEndTest, APackPaidFromTheBalanceCarriesNoDesignNorWish) {
  sendPack("8", -1);
  payFromTheBalance();
  auto pays = requestsOf("TivoxAcctPay");
  ASSERT_EQ(pays.size(), 1u);
  // The keys themselves must be missing, which a comparison with "" would not tell from an empty
  // value.
  EXPECT_FALSE(platform::has(pays[0]["fields"], "blesstype")) << pays[0].dump();
  EXPECT_FALSE(platform::has(pays[0]["fields"], "sendword")) << pays[0].dump();
  // 8 yuan are 800 hundredths, taken from the sender's wallet this time.
  EXPECT_EQ(balanceOf(kSender), gift_test::kSenderBalance - 800);

  auto list = receivedList();
  ASSERT_TRUE(list) << driver.screen();
  auto item = firstItem(*list);
  ASSERT_TRUE(item && item->simulateTap());
  env.runUntilIdle();
  auto detail = std::dynamic_pointer_cast<ReceiveDetailGiftVC>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->labelMoney->text(), "8.00元");
  EXPECT_EQ(detail->giftWorsImage->image()->name(), "image9.png");
  // Entry "10" and image9.png are what a record without text and design number falls back to.
  EXPECT_EQ(detail->labelGiftWords->text(), listEntry("GiftWords", "10"));
}

}  // namespace
