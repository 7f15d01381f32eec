// The train booking screens as a person meets them: opened by class name
// over the checkout's starting screen, with the member signed in at the
// stand-in payment server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/checkout/order_entry_test_support.h"
#include "travel/travel_screens.h"

namespace travel_test {

using checkout_test::kMember;

class TravelTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    order_entry_test::OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerTravelScreens();
  }

  // "title|message" of the alert a person sees now, or "".
  static std::string alertText() {
    auto alert = shownAlert();
    return alert ? alert->title() + "|" + alert->message() : std::string();
  }

  // The member's frequent passengers kept at the server.
  platform::Value linkMen() {
    return server.control({{"get", "linkMen"}, {"mobile", kMember}})["linkMen"];
  }
};

}  // namespace travel_test
