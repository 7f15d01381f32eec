// The train booking screens as a person meets them: opened by class name
// over the checkout's starting screen, with the member signed in at the
// stand-in payment server, paying at the checkout as the paid services do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/services/services_test_support.h"
#include "travel/travel_screens.h"

namespace travel_test {

using checkout_test::kMember;

class TravelTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerTravelScreens();
  }

  // The member's frequent passengers kept at the server.
  platform::Value linkMen() {
    return server.control({{"get", "linkMen"}, {"mobile", kMember}})["linkMen"];
  }
};

}  // namespace travel_test
