// The checkout as a person meets it (tests/support/checkout_app.h) with a
// simulated first-vendor reader in the headset jack: the reader's type is
// the one chosen, and the reader is plugged in and detected.
//
// A test's fixture names its reader: the adapter of its type, the type, the
// simulated reader and how its detection is awaited.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checkout/request_order_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/support/advance_until.h"
#include "tests/support/checkout_app.h"

class JackReaderCheckoutTest : public checkout_app::CheckoutAppTest<> {
 protected:
  // The order the checkout opens with.
  struct Order {
    std::int64_t fen = 2500;
    bool needHandsign = false;
  };

  void SetUp() override;

  // ---- The reader under test ----
  // Registers the adapter of the reader's type with the facade.
  virtual void registerAdapter() = 0;
  // The type chosen for the reader, as which the facade detects it.
  virtual int readerType() const = 0;
  // The simulated reader, ready to go into the jack.
  virtual std::shared_ptr<sim::AudioLinkReader> readerForTheJack() = 0;
  // Runs the clocks after the plug-in until the reader has been detected.
  virtual void awaitDetection() = 0;

  // ---- Steps and checks ----
  // Runs the clocks in steps of 0.1 s until `done` holds or `seconds` of
  // virtual time have passed; answers whether `done` held.
  bool waitFor(const std::function<bool()>& done, double seconds) {
    return advanceUntil(env, done, seconds);
  }
  // Fills the order for the member's phone, registers it and opens the
  // checkout.
  std::shared_ptr<RequestOrderViewController> openCheckout(const Order& setup) {
    return CheckoutAppTest::openCheckout({.fen = setup.fen, .needHandsign = setup.needHandsign});
  }
  // "下一步" up to the card prompt, with the card check at the reader.
  void startReading();
  // Types the PIN on the phone's PIN screen once it shows.
  void typePinOnThePhone(const std::string& pin);
  // The alerts a person sees now.
  static std::vector<std::shared_ptr<ui::AlertView>> shownAlerts();
  // The server's record of the order.
  platform::Value paidOrder(const std::string& orderId);
};
