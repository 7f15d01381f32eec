// Payments at the checkout with the simulated EMV audio reader of old
// firmware in the jack (reader type 6), in virtual time, against the
// stand-in payment server: the reader is told apart by its answer to the
// Init and driven over the one-byte protocol, and serves the checkout like
// a current reader: its key serial number, a swiped card paid with the PIN
// typed on the phone, an inserted chip card that runs its transaction and
// takes the online result when the server has answered. A swiped card gets
// no online result, and the reader is found again whatever its core was
// left waiting for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "readers/facade/pos_audio_manager.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "server/models/model_qk_order.h"
#include "tests/readers/first_vendor/emv/adapters/emv_audio_checkout.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/support/kept_card_payment.h"

namespace {

class OldEmvAudioPaymentTest : public EmvAudioCheckoutTest {
 protected:
  // The reader answers at this bit rate (4000, or 7350).
  virtual double replyBitRate() const { return 4000; }

  // Made at the test's reply bit rate, with its card flows.
  std::shared_ptr<sim::AudioLinkReader> readerForTheJack() override {
    reader = std::make_shared<sim::OldAudioReader>(replyBitRate());
    reader->cards();
    return reader;
  }

  std::shared_ptr<sim::OldAudioReader> reader;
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
// inserted chip card is asked of the reader. Either comes masked, as the
// reader gives it.
TEST_F(OldEmvAudioPaymentTest, TheCardNumberIsReadFromASwipedOrAnInsertedCard) {
  struct Case {
    bool chip;
    std::string number;
  };
  for (const Case& c : {Case{false, "622202XXXXXXXXX0123"}, Case{true, "622202FFFFFFFFF0123"}}) {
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
  ASSERT_TRUE(openCheckout({.fen = 2500}));
  startReading();
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  reader->cards().swipe(sim::OldAudioTestCard{});
  typePinOnThePhone("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");

  const platform::Value paid = paidOrder(orderId);
  EXPECT_EQ(platform::stringOf(paid, "status"), "paid") << paid.dump();
  EXPECT_EQ(kept_card_payment::kept(paid, requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FF", sim::OldAudioTestCard{}.pan, "typed", "right"));
}

// A swiped card leaves no transaction on the reader to take an online
// result: none is sent, and the next payment's "下一步" waits for a card at
// once.
TEST_F(OldEmvAudioPaymentTest, TheNextPaymentAfterASwipedOneWaitsForItsCard) {
  ASSERT_TRUE(openCheckout({.fen = 2500}));
  startReading();
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  reader->cards().swipe(sim::OldAudioTestCard{});
  typePinOnThePhone("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  ASSERT_EQ(shownAlert()->title(), "交易成功");
  // The person reads the result before the next payment.
  env.advance(3);
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert()->tapButton(0));
  env.runUntilIdle();

  ASSERT_TRUE(openCheckout({.fen = 1000}));
  startReading();
  EXPECT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  EXPECT_EQ(reader->firmware().timesHeard(0x12), 0) << "no online result after a stripe card";
  EXPECT_TRUE(shownAlerts().empty());
}

// The old reader's core left waiting for good (an online result the reader
// took outside a transaction is answered by nothing but its
// acknowledgement) does not keep the reader from being found again once it
// is plugged back in.
TEST_F(OldEmvAudioPaymentTest, TheReaderIsFoundAgainAfterItsCoreWasLeftWaiting) {
  auto core = RezUzova0Controller::sharedController();
  core->sendOnlineProcessResult("8A023030");
  ASSERT_TRUE(waitFor([&] { return reader->firmware().timesHeard(0x12) > 0; }, 5));
  env.advance(15);
  env.runUntilIdle();
  ASSERT_EQ(core->getRezUzova0ControllerState(), GlobalEmvEnum_ControllerState_WaitingForResponse) << "left waiting";

  reader->unplug();
  env.advance(1);
  env.runUntilIdle();
  reader->plugIn();
  std::optional<std::pair<std::string, bool>> psam;
  ASSERT_TRUE(waitFor([&] { return POSAudioManager::sharedPOSAudioManager()->deviceHasConnected(); }, 10));
  QKPOSManager::sharedQKPOSManager()->getPsamNumber([&](const std::string& text, bool failed) {
    psam.emplace(text, failed);
  });
  ASSERT_TRUE(waitFor([&] { return psam.has_value(); }, 10));
  EXPECT_FALSE(psam->second) << psam->first;
  EXPECT_EQ(psam->first, "9876543210E00001");
}

TEST_F(OldEmvAudioPaymentTest, AChipCardRunsItsTransactionAndTakesTheOnlineResult) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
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
  EXPECT_EQ(kept_card_payment::kept(paid, requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FC", card.pan, "typed", "right"));
  ASSERT_TRUE(waitFor([&] { return reader->cards().lastTransactionResult() != -1; }, 5));
  EXPECT_EQ(reader->cards().lastOnlineResult(), std::optional<std::string>("8A023030")) << "sent with 0x12";
  EXPECT_EQ(reader->cards().lastTransactionResult(), 0) << "approved";
}

// The adapter picks the card's first application from the list the reader
// sends in pieces.
TEST_F(OldEmvAudioPaymentTest, ACardWithTwoApplicationsIsPaidWithTheFirst) {
  ASSERT_TRUE(openCheckout({.fen = 1000}));
  startReading();
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5));
  sim::OldAudioTestCard card;
  card.chip = true;
  card.applications = {"UNIONPAY DEBIT", "UNIONPAY CREDIT"};
  reader->cards().insert(card);
  typePinOnThePhone("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  ASSERT_EQ(reader->firmware().timesHeard(0x06), 1);
  for (const auto& heard : reader->firmware().heardCommands()) {
    if (heard.id == 0x06) {
      EXPECT_EQ(heard.data, platform::bytes::Bytes{0x01}) << "the first application";
    }
  }
  EXPECT_EQ(reader->cards().lastPin(), "123456");
}

TEST_F(OldEmvAudioPaymentTest, CancellingThePinOnThePhoneCancelsOnTheReader) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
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
