// Payments at the checkout with the simulated EMV audio reader in the jack
// (reader type 6), in virtual time, against the stand-in payment server:
// the reader is detected by its key serial number; a swiped card is paid
// with the PIN typed on the phone; an inserted chip card runs its
// transaction with the order's amount and the phone's PIN, and takes the
// online result when the server has answered; the card taken out or the
// reader pulled out at the PIN screen ends the read and takes the screen
// away.
#include <gtest/gtest.h>

#include <functional>

#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "server/models/model_qk_order.h"
#include "tests/readers/first_vendor/emv/adapters/emv_audio_checkout.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/support/kept_card_payment.h"

namespace {

class EmvAudioPaymentTest : public EmvAudioCheckoutTest {
 protected:
  // Its card flows are made before it goes in.
  std::shared_ptr<sim::AudioLinkReader> readerForTheJack() override {
    reader->cards();
    return reader;
  }

  // The card is presented, and the reader pulled out once the phone asks
  // for the PIN: the read ends with "已取消", the PIN screen gone.
  void unplugAtThePinScreen(const std::function<void()>& presentTheCard) {
    auto checkout = openCheckout({.fen = 2050});
    ASSERT_TRUE(checkout);
    startReading();
    presentTheCard();
    ASSERT_TRUE(waitFor([&] { return driver.exists("@psdTextField"); }, 5)) << driver.screen();
    reader->unplug();
    ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 3)) << driver.screen();
    EXPECT_EQ(shownAlert()->message(), "已取消");
    EXPECT_FALSE(driver.exists("@psdTextField")) << driver.screen();
    EXPECT_EQ(checkout->navigationController()->topViewController(), checkout) << driver.screen();
    EXPECT_FALSE(checkout->navigationController()->presentedViewController()) << driver.screen();
    EXPECT_EQ(shownAlerts().size(), 1u);
    EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  }

  std::shared_ptr<sim::EmvAudioReader> reader = std::make_shared<sim::EmvAudioReader>();
};

TEST_F(EmvAudioPaymentTest, ASwipedCardIsPaidWithThePinTypedOnThePhone) {
  ASSERT_TRUE(openCheckout({.fen = 2500}));
  startReading();
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  reader->cards().swipe(sim::emvStripeCard());
  typePinOnThePhone("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");

  const platform::Value paid = paidOrder(orderId);
  EXPECT_EQ(platform::stringOf(paid, "status"), "paid") << paid.dump();
  EXPECT_EQ(kept_card_payment::kept(paid, requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FF", sim::emvStripeCard().pan, "typed", "right"));
  env.advance(2);
  env.runUntilIdle();
  EXPECT_FALSE(reader->cards().lastOnlineResult()) << "no transaction waits for an online result";
}

TEST_F(EmvAudioPaymentTest, AChipCardRunsItsTransactionAndTakesTheOnlineResult) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  startReading();
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  reader->cards().insert(sim::emvChipCard());
  typePinOnThePhone("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  EXPECT_EQ(reader->cards().lastAmount(), "20.50") << "9F02 000000002050";
  EXPECT_EQ(reader->cards().lastPin(), "123456");

  const platform::Value paid = paidOrder(orderId);
  EXPECT_EQ(kept_card_payment::kept(paid, requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FC", sim::emvChipCard().pan, "typed", "right"));
  ASSERT_TRUE(waitFor([&] { return reader->cards().lastTransactionResult() != -1; }, 5));
  EXPECT_EQ(reader->cards().lastOnlineResult(), "8A023030");
  EXPECT_EQ(reader->cards().lastTransactionResult(), 0) << "approved";
}

TEST_F(EmvAudioPaymentTest, CancellingThePinOnThePhoneCancelsOnTheReader) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  startReading();
  reader->cards().insert(sim::emvChipCard());
  ASSERT_TRUE(waitFor([&] { return driver.exists("@psdTextField"); }, 5)) << driver.screen();
  driver.tapBarItem("Cancel");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 5)) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "已取消");
  ASSERT_TRUE(waitFor([&] { return reader->firmware().heardCommands().back() == "8010"; }, 3));
  const auto heard = reader->firmware().heard();
  EXPECT_EQ(platform::bytes::hexEncode(heard.back().data, true).substr(10, 10), "DF59028214") << "the PIN's answer";
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

// The card taken out while the phone asks for its PIN ends the read: the
// PIN screen goes and the checkout is back as it was, with the reason.
TEST_F(EmvAudioPaymentTest, TheCardTakenOutAtThePinScreenEndsTheRead) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  startReading();
  reader->cards().insert(sim::emvChipCard());
  ASSERT_TRUE(waitFor([&] { return driver.exists("@psdTextField"); }, 5)) << driver.screen();
  reader->cards().remove();
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 3)) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "IC卡已移除");
  EXPECT_FALSE(driver.exists("@psdTextField")) << driver.screen();
  EXPECT_EQ(checkout->navigationController()->topViewController(), checkout) << driver.screen();
  EXPECT_FALSE(checkout->navigationController()->presentedViewController()) << driver.screen();
  EXPECT_EQ(shownAlerts().size(), 1u);
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

// The reader pulled out of the jack while the phone asks for the PIN (of a
// chip card, asked by the adapter; of a swiped card, asked by the facade)
// ends the read the same way.
TEST_F(EmvAudioPaymentTest, TheReaderUnpluggedAtAChipCardsPinScreenEndsTheRead) {
  unplugAtThePinScreen([this] { reader->cards().insert(sim::emvChipCard()); });
}

TEST_F(EmvAudioPaymentTest, TheReaderUnpluggedAtASwipedCardsPinScreenEndsTheRead) {
  unplugAtThePinScreen([this] { reader->cards().swipe(sim::emvStripeCard()); });
}

// The server refuses the chip card: the checkout declines the reader's
// transaction, which ends with the failure.
TEST_F(EmvAudioPaymentTest, AFailedPaymentDeclinesOnTheReader) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  startReading();
  reader->cards().insert(sim::emvChipCard());
  // A wrong PIN: the server refuses the payment.
  typePinOnThePhone("654321");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易失败");
  ASSERT_TRUE(waitFor([&] { return !reader->firmware().heardCommands().empty() &&
                                   reader->firmware().heardCommands().back() == "8218"; }, 3));
  const auto heard = reader->firmware().heard().back();
  EXPECT_EQ(platform::bytes::hexEncode(heard.data, true).substr(10, 14), "DF3B048A023035");
  EXPECT_TRUE(waitFor([&] { return reader->cards().lastTransactionResult() != -1; }, 3));
  EXPECT_FALSE(reader->cards().inTransaction()) << "the reader's transaction is over";
}

}  // namespace
