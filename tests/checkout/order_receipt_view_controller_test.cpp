// The sales slip: the values read from the receipt text, the headings of
// the edition, the map of the place of payment, the rows of its table and
// the picture saved to the photo album.
#include "checkout/order_receipt_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/device/nv_location.h"
#include "app/widgets/utils.h"
#include "platform/device/photo_album.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/map_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_snapshot.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using platform::Value;

// Shows the slip of a paid order and checks what ends up on it and in the saved picture. The
// fixture fills the shared order, gives the screen its receipt text and signature, and pushes it;
// the screen then takes its values from both and clears the order. Later steps therefore read the
// slip's own labels and not the order. Leaving through a successful save or through done returns
// to the root and clears the order again. A second fixture repeats the headings with another
// display name in the bundle.
constexpr const char* kSlipPrintInfo =
    "交易类型 消费,终端编号 ORIN0001,日期 20240506,时间 101500,交易流水号 000123";

class SalesSlipTest : public order_entry_test::OrderEntryTest {
 protected:
  // The slip of a paid order of 12.50 yuan to the payee.
  std::shared_ptr<OrderReceiptViewController> showSlip(const std::string& printInfo) {
    // The order has to be complete before the screen is pushed, because the screen reads it while
    // filling the slip and clears it straight afterwards.
    auto order = ModelQKOrder::shareModelOrder();
    order->setOrderDesc("13900139000");
    // 1250 fen, which the slip shows as 12.50.
    order->setOrderAmount(1250);
    order->setOrderId("2024050600000001");
    auto slip = std::dynamic_pointer_cast<OrderReceiptViewController>(
        ui::createScreen("OrderReceiptViewController"));
    EXPECT_TRUE(slip);
    if (!slip) return nullptr;
    // The receipt text and the signature are set before the push, since the labels and the
    // signature view are filled once the screen appears.
    slip->printInfo = printInfo;
    // A single colour makes the signature easy to find again in the saved picture, whatever size
    // it is drawn at.
    slip->signImg = ui::Image::solidColor(ui::Color::rgb255(20, 20, 120), {120, 60});
    nav->pushViewController(slip, false);
    env.runUntilIdle();
    return slip;
  }
};

TEST_F(SalesSlipTest, TheReceiptTextFillsTheSlipAndTheOrderIsCleared) {
  auto slip = showSlip(kSlipPrintInfo);
  ASSERT_TRUE(slip);
  EXPECT_EQ(slip->title(), "签购单");
  EXPECT_EQ(slip->transTypeLabel->text(), "消费");
  EXPECT_EQ(slip->transSiteNoLabel->text(), "ORIN0001");
  EXPECT_EQ(slip->transTimeLabel->text(), "20240506 101500");
  EXPECT_EQ(slip->transSerialLabel->text(), "000123");
  EXPECT_EQ(slip->paymentAccountLabel->text(), "") << "a label the text does not hold";
  EXPECT_EQ(slip->receiveAccountLabel->text(), "13900139000");
  EXPECT_EQ(slip->transAmountLabel->text(), "12.50");
  EXPECT_EQ(slip->signImgView->image(), slip->signImg);
  EXPECT_EQ(slip->orderReceiptTitleLabel->text(), "------奥林付交易凭条------");
  EXPECT_EQ(slip->orderReceiptAddLabel->text(), "奥林付手机支付终端");
  EXPECT_EQ(slip->scrollView->frame().height(), 504);
  EXPECT_EQ(slip->scrollView->contentSize().height, 504);
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear()) << "cleared once filled";
}

TEST_F(SalesSlipTest, ValuesAreFoundByLabelsThatContainTheKey) {
  // Items are separated by commas, and within an item blanks separate the label from the value.
  // Only the part after the first blank is returned, so "持卡人卡号 6222****3445 (借记卡)" gives
  // 6222****3445 without the card type.
  struct Case {
    const char* printInfo;
    const char* key;
    const char* value;
  } cases[] = {
      {"交易类型消费,交易类型 退货", "交易类型", "退货"},  // an item without a blank is ignored
      {"原交易类型 撤销,交易类型 消费", "交易类型", "撤销"},  // the first label containing it wins
      {"持卡人卡号 6222****3445 (借记卡)", "持卡人卡号", "6222****3445"},
      {"日期 20240506", "时间", ""},
      {"", "日期", ""},
  };
  auto slip = showSlip("");
  ASSERT_TRUE(slip);
  for (const auto& c : cases) {
    // One slip serves all the cases: the lookup reads printInfo anew at each call, so replacing
    // the text is enough.
    slip->printInfo = c.printInfo;
    EXPECT_EQ(slip->getValueFromPrintInfoByKey(c.key), c.value) << c.printInfo;
  }
}

TEST_F(SalesSlipTest, TheMapShowsThePlaceOfPaymentAndCannotBeMoved) {
  auto slip = showSlip(kSlipPrintInfo);
  ASSERT_TRUE(slip);
  const auto& changes = slip->mapView->regionChanges();
  ASSERT_EQ(changes.size(), 1u);
  auto location = NVLocation::sharedNVLocation();
  // The location is held as text, so it is converted here to compare with the centre the map was
  // given.
  const ui::Coordinate fix{std::stod(location->latitudeStr()), std::stod(location->longitudeStr())};
  EXPECT_NEAR(fix.latitude, 31.23, 0.01) << "the phone's fix";
  EXPECT_EQ(changes[0].requested, ui::coordinateRegionMakeWithDistance(fix, 1304.672, 1304.672));
  // The span is held in degrees. Multiplied by the metres in a degree it must give back the
  // distance asked for, which checks the conversion apart from the helper used in the line above.
  EXPECT_NEAR(changes[0].requested.span.latitudeDelta * ui::kMetersPerDegree, 1304.672, 1e-6);
  EXPECT_TRUE(changes[0].animated);
  EXPECT_EQ(slip->mapView->centerCoordinate(), fix);
  EXPECT_FALSE(slip->mapView->isScrollEnabled());
  EXPECT_FALSE(slip->mapView->isZoomEnabled());
}

TEST_F(SalesSlipTest, TableRowsComeFromTheCellFileWithAlternatingBackgrounds) {
  auto slip = showSlip(kSlipPrintInfo);
  ASSERT_TRUE(slip);
  // Each row is a pair: the description first, then the result.
  slip->tableData = Value::array({Value::array({"优惠", "0.00"}), Value::array({"实付", "12.50"})});
  // A height of 96 is exactly two rows of 48, so both cells lie within the table when they are
  // asked for.
  slip->receiptTbl->setFrame({0, 244, 320, 96});
  slip->receiptTbl->reloadData();
  for (int row = 0; row < 2; ++row) {
    auto cell = std::dynamic_pointer_cast<OrderReceiptCell>(slip->receiptTbl->cellForRowAtIndexPath({0, row}));
    ASSERT_TRUE(cell) << row;
    EXPECT_EQ(cell->reuseIdentifier(), "OrderReceiptCell");
    EXPECT_EQ(cell->descLabel->text(), row == 0 ? "优惠" : "实付");
    EXPECT_EQ(cell->resultLabel->text(), row == 0 ? "0.00" : "12.50");
    EXPECT_EQ(cell->descLabel->textColor(), *Utils::colorWithHexString("3e2c5c"));
    EXPECT_EQ(cell->resultLabel->textColor(), *Utils::colorWithHexString("84799a"));
    EXPECT_EQ(cell->bgview->backgroundColor(), row == 1 ? ui::Color::whiteColor() : ui::Color::clear());
    EXPECT_EQ(cell->frame().height(), 48);
  }
}

TEST_F(SalesSlipTest, ARefusedSaveKeepsTheSlipAnAcceptedOneLeavesIt) {
  auto album = device::PhotoAlbum::shared();
  auto slip = showSlip(kSlipPrintInfo);
  ASSERT_TRUE(slip);
  album->setAllowsSaving(false);
  driver.tapBarItem("保存");
  EXPECT_TRUE(showsMessage("保存失败!")) << driver.screen();
  EXPECT_EQ(nav->topViewController(), slip);
  EXPECT_TRUE(album->savedImages().empty());
  letMessagesGo();

  // Filling the slip has already cleared the order. A new number makes it an order in use again;
  // without it, the check for a cleared order below would hold even if saving cleared nothing.
  ModelQKOrder::shareModelOrder()->setOrderId("2024050600000002");
  album->setAllowsSaving(true);
  driver.tapBarItem("保存");
  EXPECT_EQ(nav->topViewController(), starter) << "back at the root";
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
  auto saved = album->savedImages();
  ASSERT_EQ(saved.size(), 1u);
  auto picture = ui::Image::withData(saved[0]);
  ASSERT_TRUE(picture);
  // The whole receipt, 320 x 504 points at the screen's scale.
  const int scale = picture->pixelWidth() / 320;
  // The scale comes from a whole-number division, which drops any remainder, so the width is
  // multiplied back to prove it exact. A picture 640 pixels wide gives scale 2 and has to be 1008
  // pixels high.
  EXPECT_GE(scale, 1);
  EXPECT_EQ(picture->pixelWidth(), 320 * scale);
  EXPECT_EQ(picture->pixelHeight(), 504 * scale);
  auto text = ui::pngDescription(saved[0]);
  ASSERT_TRUE(text);
  for (const char* shown : {"------奥林付交易凭条------", "消费", "ORIN0001", "20240506 101500", "12.50"})
    EXPECT_NE(text->find(shown), std::string::npos) << shown << " in\n" << *text;
  // The signature is drawn where its view is.
  const ui::Rect where = slip->signImgView->frame();
  // The middle of the signature view, turned from points into pixels by the scale, must have the
  // colour the signature was made with.
  EXPECT_EQ(picture->pixel(static_cast<int>(where.midX() * scale), static_cast<int>(where.midY() * scale)),
            (ui::Rgba{20, 20, 120, 255}));
}

TEST_F(SalesSlipTest, DoneLeavesForTheRootAndClearsTheOrder) {
  auto slip = showSlip(kSlipPrintInfo);
  ASSERT_TRUE(slip);
  // As in the save test, the order is put in use again so that the clearing seen afterwards is the
  // work of this button.
  ModelQKOrder::shareModelOrder()->setOrderId("2024050600000003");
  driver.tapBarItem("完成");
  EXPECT_EQ(nav->topViewController(), starter);
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
}

// A business edition's display name.
class BusinessEditionSlipTest : public SalesSlipTest {
 protected:
  // The changed bundle is made the main one before the base set-up runs, so whatever reads the
  // display name from then on finds the business edition's.
  void SetUp() override {
    auto info = platform::readFile(platform::TestEnvironment::sourceRoot() + "/resources/Info.plist");
    ASSERT_TRUE(info) << "resources/Info.plist is missing";
    order_entry_test::useBundleWith(
        env, {{"Info.plist", platform::text::replaceAll(*info, "<string>奥林付</string>",
                                                        "<string>奥林付商务版</string>")}});
    SalesSlipTest::SetUp();
  }
};

TEST_F(BusinessEditionSlipTest, TheHeadingsLeaveOutTheBusinessEdition) {
  // This guards the set-up: if the plist did not hold the text to be replaced, nothing would
  // change, and the headings below would match without the edition ever being left out.
  ASSERT_EQ(platform::Bundle::main()->displayName(), "奥林付商务版");
  auto slip = showSlip(kSlipPrintInfo);
  ASSERT_TRUE(slip);
  EXPECT_EQ(slip->orderReceiptTitleLabel->text(), "------奥林付交易凭条------");
  EXPECT_EQ(slip->orderReceiptAddLabel->text(), "奥林付手机支付终端");
}

}  // namespace
