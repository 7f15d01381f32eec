// Payments at the checkout with the simulated EMV audio reader of old
// firmware in the jack (reader type 6), in virtual time, against the
// stand-in payment server: the reader is told apart by its answer to the
// Init and driven over the one-byte protocol, and serves the checkout like
// a current reader: its key serial number, a swiped card paid with the PIN
// typed on the phone, an inserted chip card that runs its transaction and
// takes the online result when the server has answered.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "app/device/nv_location.h"
#include "app/screens/orin_view_controller.h"
#include "app/shell/orin_app_delegate.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/reader_screens.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "server/models/model_qk_order.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/support/connected_payserver.h"

namespace {

constexpr const char* kOldEmvMember = "13800138000";

class OldEmvPaymentStarter : public OrinViewController {
 public:
  OldEmvPaymentStarter() { setTitle("缴费"); }
};

class OldEmvAudioPaymentTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    registerCheckoutScreens();
    registerReaderScreens();
    registerAudioKWPOSIC();
    device::LocationServices::shared()->setAuthorizationStatus(
        device::LocationAuthorizationStatus::AuthorizedWhenInUse);
    ui::Application::shared()->launch(app);
    nav = NVNavigationController::withRoot(starter);
    window->setRootViewController(nav);
    app->setWindow(window);
    window->makeKeyAndVisible();
    device::LocationServices::shared()->moveTo(31.23, 121.47);
    useServerKeys();
    signIn({{"mobileNo", kOldEmvMember}, {"password", "abc123"}, {"balance", 50000}});

    // The EMV reader goes into the jack; the facade detects it by its key.
    reader = std::make_shared<sim::OldAudioReader>(replyBitRate());
    reader->cards();
    QKPOSManager::setUserPOSType(AudioKWPOSIC::kPosType);
    QKPOSManager::sharedQKPOSManager();
    reader->plugIn();
    ASSERT_TRUE(waitFor([] { return AudioKWPOSIC::sharedAudioPosInstance()->isConnected(); }, 10))
        << driver.screen();
    ASSERT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), AudioKWPOSIC::kPosType);
    ASSERT_TRUE(NVLocation::sharedNVLocation()->located());
  }

  bool waitFor(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      env.runUntilIdle();
      if (done()) return true;
      env.advance(0.1);
    }
    env.runUntilIdle();
    return done();
  }

  std::shared_ptr<RequestOrderViewController> openCheckout(std::int64_t fen) {
    auto order = ModelQKOrder::shareModelOrder();
    order->setOrderType(1);
    order->setMerchantId("0001000001");
    order->setProductId("0000000000");
    order->setMerchantName("手机充值");
    order->setMobileNo(kOldEmvMember);
    order->setOrderAmount(fen);
    order->setOrderDesc(kOldEmvMember);
    order->setOrderRemark("");
    order->setPayTypeDics({{"0000000", "刷卡支付"}});
    order->setNeedHandsign(false);
    order->setViewController(starter);
    starter->goOrderView();
    env.runUntilIdle();
    auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
    EXPECT_TRUE(checkout) << driver.screen();
    return checkout;
  }

  // "下一步" up to the prompt, with the card check at the reader.
  void startReading() {
    driver.tapBarItem("下一步");
    ASSERT_TRUE(waitFor([&] { return driver.screen().find("请刷卡") != std::string::npos; }, 5)) << driver.screen();
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  }

  void typePinOnThePhone(const std::string& pin) {
    ASSERT_TRUE(waitFor([&] { return driver.exists("@psdTextField"); }, 5)) << driver.screen();
    driver.type("@psdTextField", pin);
    driver.tapBarItem("Done");
    env.runUntilIdle();
  }

  std::shared_ptr<ui::AlertView> shownAlert() {
    for (const auto& alert : ui::AlertView::visibleAlerts()) {
      if (alert->isVisible()) return alert;
    }
    return nullptr;
  }

  std::vector<platform::Value> requestsOf(const std::string& action) {
    std::vector<platform::Value> out;
    const platform::Value log = server.control({{"get", "log"}});
    EXPECT_TRUE(platform::boolOf(log, "ok")) << log.dump();
    for (const auto& entry : log["log"]) {
      if (platform::stringOf(entry, "action") == action) out.push_back(entry);
    }
    return out;
  }

  platform::Value paidOrder(const std::string& orderId) { return server.control({{"order", orderId}})["order"]; }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<OldEmvPaymentStarter> starter = std::make_shared<OldEmvPaymentStarter>();
  std::shared_ptr<NVNavigationController> nav;
  // The reader answers at this bit rate (4000, or 7350).
  virtual double replyBitRate() const { return 4000; }
  std::shared_ptr<sim::OldAudioReader> reader;
  ui::Driver driver;
};

TEST_F(OldEmvAudioPaymentTest, TheKeySerialNumberIsReadFromTheOldReader) {
  std::optional<std::pair<std::string, bool>> psam;
  QKPOSManager::sharedQKPOSManager()->getPsamNumber([&](const std::string& text, bool failed) {
    psam.emplace(text, failed);
  });
  ASSERT_TRUE(waitFor([&] { return psam.has_value(); }, 10));
  EXPECT_FALSE(psam->second) << psam->first;
  EXPECT_EQ(psam->first, "9876543210E00001") << "the EMV key serial number after its first two bytes";
  EXPECT_GE(reader->firmware().timesHeard(0x2A), 1) << "asked with the old protocol's key command";
}

// A reader that answers at 7350 bit/s answers the detection's key read so
// soon that the phone's acknowledgement of it is still playing when the
// next read makes the unified controller take the hub back and send its
// Init: the acknowledgement is played to its end first, so the reader,
// which waits for it, takes the next read.
class OldEmvAudioFastReplyTest : public OldEmvAudioPaymentTest {
 protected:
  double replyBitRate() const override { return 7350; }
};

TEST_F(OldEmvAudioFastReplyTest, TheKeySerialNumberIsReadRightAfterDetection) {
  std::optional<std::pair<std::string, bool>> psam;
  QKPOSManager::sharedQKPOSManager()->getPsamNumber([&](const std::string& text, bool failed) {
    psam.emplace(text, failed);
  });
  ASSERT_TRUE(waitFor([&] { return psam.has_value(); }, 10));
  EXPECT_FALSE(psam->second) << psam->first;
  EXPECT_EQ(psam->first, "9876543210E00001");
  EXPECT_EQ(reader->firmware().heardAcks(), (std::vector<std::string>{"F1 2B 00", "F1 2B 00"}))
      << "both key answers acknowledged";
}

// The card number of a swiped card comes from its track packet; that of an
// inserted chip card is asked of the reader.
TEST_F(OldEmvAudioPaymentTest, TheCardNumberIsReadFromASwipedOrAnInsertedCard) {
  struct Case {
    bool chip;
    std::string number;
  };
  for (const Case& c : {Case{false, "622202XXXXXXXXX0123"}, Case{true, "6222021234567890123"}}) {
    SCOPED_TRACE(c.chip ? "chip" : "swipe");
    std::optional<std::pair<std::string, bool>> number;
    QKPOSManager::sharedQKPOSManager()->getCardNumber([](const std::string&, int) {},
                                                      [&](const std::string& text, bool failed) {
                                                        number.emplace(text, failed);
                                                      });
    ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
    sim::OldAudioTestCard card;
    card.chip = c.chip;
    if (c.chip) {
      reader->cards().insert(card);
    } else {
      reader->cards().swipe(card);
    }
    ASSERT_TRUE(waitFor([&] { return number.has_value(); }, 10));
    EXPECT_FALSE(number->second) << number->first;
    EXPECT_EQ(number->first, c.number);
    reader->cards().remove();
    env.runUntilIdle();
  }
  EXPECT_EQ(reader->firmware().timesHeard(0x2C), 1) << "the chip card's number asked once";
}

TEST_F(OldEmvAudioPaymentTest, ASwipedCardIsPaidWithThePinTypedOnThePhone) {
  ASSERT_TRUE(openCheckout(2500));
  startReading();
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  reader->cards().swipe(sim::OldAudioTestCard{});
  typePinOnThePhone("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");

  const platform::Value paid = paidOrder(orderId);
  EXPECT_EQ(platform::stringOf(paid, "status"), "paid") << paid.dump();
  EXPECT_EQ(platform::stringOf(paid, "cardInfo"), "FF" + reader->cards().lastSwipeFinalMessageHex());
  EXPECT_EQ(platform::stringOf(paid, "pinKind"), "typed");
}

TEST_F(OldEmvAudioPaymentTest, AChipCardRunsItsTransactionAndTakesTheOnlineResult) {
  ASSERT_TRUE(openCheckout(2050));
  startReading();
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  sim::OldAudioTestCard card;
  card.chip = true;
  reader->cards().insert(card);
  typePinOnThePhone("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  EXPECT_EQ(reader->cards().lastPin(), "123456");
  EXPECT_NE(reader->cards().lastAmountBlock().find("000000002050"), std::string::npos)
      << reader->cards().lastAmountBlock();

  const platform::Value paid = paidOrder(orderId);
  EXPECT_EQ(platform::stringOf(paid, "status"), "paid") << paid.dump();
  EXPECT_EQ(platform::stringOf(paid, "cardInfo"), "FC" + reader->cards().lastChipFinalMessageHex());
  EXPECT_EQ(platform::stringOf(paid, "pinKind"), "typed");
  ASSERT_TRUE(waitFor([&] { return reader->cards().lastTransactionResult() != -1; }, 5));
  EXPECT_EQ(reader->cards().lastOnlineResult(), std::optional<std::string>("8A023030")) << "sent with 0x12";
  EXPECT_EQ(reader->cards().lastTransactionResult(), 0) << "approved";
}

// The adapter picks the card's first application from the list the reader
// sends in pieces.
TEST_F(OldEmvAudioPaymentTest, ACardWithTwoApplicationsIsPaidWithTheFirst) {
  ASSERT_TRUE(openCheckout(1000));
  startReading();
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  sim::OldAudioTestCard card;
  card.chip = true;
  card.applications = {"UNIONPAY DEBIT", "UNIONPAY CREDIT"};
  reader->cards().insert(card);
  typePinOnThePhone("654321");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  ASSERT_EQ(reader->firmware().timesHeard(0x06), 1);
  for (const auto& heard : reader->firmware().heardCommands()) {
    if (heard.id == 0x06) {
      EXPECT_EQ(heard.data, platform::bytes::Bytes{0x01}) << "the first application";
    }
  }
  EXPECT_EQ(reader->cards().lastPin(), "654321");
}

TEST_F(OldEmvAudioPaymentTest, CancellingThePinOnThePhoneCancelsOnTheReader) {
  ASSERT_TRUE(openCheckout(2050));
  startReading();
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  sim::OldAudioTestCard card;
  card.chip = true;
  reader->cards().insert(card);
  ASSERT_TRUE(waitFor([&] { return driver.exists("@psdTextField"); }, 5)) << driver.screen();
  driver.tapBarItem("Cancel");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 5)) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "已取消");
  ASSERT_TRUE(waitFor([&] { return reader->cards().lastTransactionResult() != -1; }, 3));
  EXPECT_EQ(reader->cards().lastTransactionResult(), 1) << "the reader ended the transaction: cancelled";
  EXPECT_EQ(reader->firmware().heardCommands().back().data, platform::bytes::Bytes{0xFE}) << "the PIN's answer";
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

}  // namespace
