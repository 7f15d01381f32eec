// The QR screen: the pre-order's picture fetched from the stand-in payment
// server off the main thread, the state query behind the refresh button and
// its alert, and the way back.
#include "checkout/qr_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/device/barcode_decoder.h"
#include "app/widgets/image_download_cache.h"
#include "checkout/alipay_pay_request.h"
#include "checkout/order_list_vc.h"
#include "checkout/order_status_vc.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "tests/checkout/alipay_test_support.h"

namespace {

using platform::Value;

// Most tests reach the screen through openQRScreen, along the user's own path. Those that must
// watch it open, or feed it an answer of their own, build and push it themselves.
class QRScreenTest : public alipay_test::AlipayTest {
 protected:
  // The QR screen after the pre-order of an order of `fen`.
  std::shared_ptr<QRViewController> openQRScreen(std::int64_t fen = 1999) {
    auto entry = openEntry(fen);
    if (!entry) return nullptr;
    // The way to pay is chosen before the next step, because that step makes the pre-order whose
    // answer the QR screen shows. The default amount of 1999 fen is 19.99 yuan.
    choosePayWay(*entry, "二维码支付");
    driver.tapBarItem("下一步");
    auto qr = std::dynamic_pointer_cast<QRViewController>(driver.topScreen());
    EXPECT_TRUE(qr) << driver.screen();
    return qr;
  }

  // Counts the entries of every kind in the server's log, whereas requestsOf picks out one
  // application. It can therefore show that nothing at all was asked.
  std::size_t requestCount() {
    Value log = server.control({{"get", "log"}});
    return log["log"].size();
  }
};

TEST_F(QRScreenTest, ThePictureArrivesOffTheMainThreadAndShowsThePayCode) {
  ASSERT_TRUE(openEntry(1999));
  // The pre-order is sent by hand, so the screen can be pushed here and examined before the event
  // loop has run.
  const Value answer =
      send(alipayPayRequest("TivoxAlipay2", "HL0002", ModelQKOrder::shareModelOrder()->orderId()));
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();

  // The screen over the pre-order's answer, watched while it opens.
  auto screen = std::make_shared<QRViewController>();
  screen->responseData = answer;
  // Taken after the pre-order, so that request is not counted against the screen.
  const std::size_t sentBefore = requestCount();
  nav->pushViewController(screen, false);
  ASSERT_TRUE(screen->imageView);
  EXPECT_EQ(screen->title(), "支付宝二维码");
  // The picture is placed by height: on a view 568 high, y is (568 - 400) / 2 = 84, so it spans 84
  // to 384 and leaves 184 below.
  EXPECT_EQ(screen->imageView->frame(),
            (ui::Rect{10, (screen->view()->bounds().height() - 400) / 2, 300, 300}));
  EXPECT_EQ(screen->imageView->layer().cornerRadius, 5);
  // The event loop has not run since the push, so a picture fetched off the main thread cannot
  // have been handed over yet.
  EXPECT_FALSE(screen->imageView->image()) << "the grey view shows until the picture arrives";
  EXPECT_EQ(screen->imageView->backgroundColor(), ui::Color::white(0.5));
  env.runUntilIdle();
  ASSERT_TRUE(screen->imageView->image());
  // The picture is decoded instead of compared byte by byte: what matters is that a scan yields
  // the pay code the server holds for this trade.
  auto symbols = decodeBarcodes(*screen->imageView->image(), BarcodeSymbologies::QRCodeOnly);
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].text,
            platform::stringOf(trade(ModelQKOrder::shareModelOrder()->orderId()), "payCode"));
  EXPECT_EQ(requestCount(), sentBefore) << "opening the screen asks the server for nothing";
}

TEST_F(QRScreenTest, OnlyWebAddressesAreFetched) {
  for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/qr.png"}) {
    SCOPED_TRACE(url);
    auto screen = std::make_shared<QRViewController>();
    screen->responseData = Value{{"pic_url", url}};
    nav->pushViewController(screen, false);
    // Checked straight after the push, before the loop runs, so that a download just begun would
    // still be counted. The check after the loop then shows that no picture came by another way.
    EXPECT_EQ(ImageDownloadCache::shared()->downloadsInFlight(), 0u);
    env.runUntilIdle();
    EXPECT_FALSE(screen->imageView->image());
    nav->popToRootViewController(false);
  }
}

TEST_F(QRScreenTest, RefreshAsksForTheStateAndTheAlertCanOpenIt) {
  auto qr = openQRScreen();
  ASSERT_TRUE(qr);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  // The payer's scan is played at the server with the trade's own pay code, so the state query
  // that follows finds the order paid.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"alipayScan", platform::stringOf(trade(orderId), "payCode")}}), "ok"));

  driver.tap("@refresh");
  auto queries = requestsOf("HomeLifeHL0005");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0]["fields"]["outTradeNo"], orderId);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "支付成功");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "查看交易状态");
  driver.alert("确定");
  EXPECT_EQ(nav->topViewController(), qr) << "确定 only closes the alert";

  driver.tap("@refresh");
  // The queries add up over the test, so two presses make 2.
  EXPECT_EQ(requestsOf("HomeLifeHL0005").size(), 2u) << "each press asks once";
  driver.alert("查看交易状态");
  auto status = std::dynamic_pointer_cast<OrderStatusVC>(driver.topScreen());
  ASSERT_TRUE(status) << driver.screen();
  // The status screen is given the answer this screen kept in respData, so both must hold the same
  // value.
  EXPECT_EQ(status->reponseData, qr->respData) << "the very answer of the state query";
  EXPECT_EQ(platform::stringOf(status->reponseData, "application"), "HomeLifeHL0005");
}

TEST_F(QRScreenTest, RefusedAnswersShowTheirMessageAndBackGoesToTheRoot) {
  auto qr = openQRScreen();
  ASSERT_TRUE(qr);
  // The id is changed only after the screen has opened: the pre-order succeeded, and just the
  // state query names an order the server does not know.
  ModelQKOrder::shareModelOrder()->setOrderId("2099010100000999");
  driver.tap("@refresh");
  EXPECT_TRUE(shows("订单不存在")) << driver.screen();
  EXPECT_FALSE(shownAlert());
  // A refused answer is kept in respData like a good one, though it shows as a message and raises
  // no alert.
  EXPECT_EQ(platform::stringOf(qr->respData, "respCode"), "0011");
  driver.back();
  EXPECT_EQ(nav->topViewController(), starter);
}

TEST_F(QRScreenTest, TheOrderListOfTheNumberOpensOnItsAnswer) {
  auto qr = openQRScreen();
  ASSERT_TRUE(qr);
  // Called directly, as no control is tapped for it here. The number it asks about comes from the
  // shared order.
  qr->checkOrderList();
  env.runUntilIdle();
  auto sent = requestsOf("HomeLifeHL0006");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front()["fields"]["cmobile"], "13800138000") << "the order's description";
  auto list = std::dynamic_pointer_cast<OrderListVC>(driver.topScreen());
  ASSERT_TRUE(list) << driver.screen();
  // The one entry is the pre-order that openQRScreen made.
  ASSERT_EQ(list->reponseData.size(), 1u);
  EXPECT_EQ(list->reponseData[0]["out_trade_no"], ModelQKOrder::shareModelOrder()->orderId());
}

}  // namespace
