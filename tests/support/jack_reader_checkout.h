// The checkout as a person meets it with a simulated first-vendor reader in
// the headset jack, in virtual time, against the stand-in payment server:
// the application delegate's window holds a navigation stack whose root
// starts payments; a member is signed in (with the server's public keys, so
// that PINs travel encrypted); the phone has a location fix; the reader's
// type is the one chosen, and the reader is plugged in and detected.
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

#include "app/screens/orin_view_controller.h"
#include "app/shell/orin_app_delegate.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/request_order_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/support/advance_until.h"
#include "tests/support/connected_payserver.h"

class JackReaderCheckoutTest : public ConnectedPayServerTest {
 protected:
  // The member signed in, whose phone number the orders are for.
  static constexpr const char* kMember = "13800138000";

  // The screen payments start from.
  class PaymentStarter : public OrinViewController {
   public:
    PaymentStarter() { setTitle("缴费"); }
  };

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
  std::shared_ptr<RequestOrderViewController> openCheckout(const Order& setup);
  // "下一步" up to the card prompt, with the card check at the reader.
  void startReading();
  // Types the PIN on the phone's PIN screen once it shows.
  void typePinOnThePhone(const std::string& pin);
  // The alerts a person sees now; the first of them, or nothing.
  static std::vector<std::shared_ptr<ui::AlertView>> shownAlerts();
  static std::shared_ptr<ui::AlertView> shownAlert();
  // The server's record of the requests of one action, oldest first.
  std::vector<platform::Value> requestsOf(const std::string& action);
  // The server's record of the order.
  platform::Value paidOrder(const std::string& orderId);

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<PaymentStarter> starter = std::make_shared<PaymentStarter>();
  std::shared_ptr<NVNavigationController> nav;
  ui::Driver driver;
};
