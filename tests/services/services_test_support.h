// The paid-service screens as a person meets them: opened by class name
// over the checkout's starting screen (as a menu row opens them), with the
// member signed in at the stand-in payment server and an audio reader in
// the jack.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/service_screens.h"
#include "tests/checkout/order_entry_test_support.h"

namespace services_test {

using checkout_test::kMember;

class ServicesTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    order_entry_test::OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerServiceScreens();
  }

  // The text of the alert a person sees now ("title|message"), or "".
  static std::string alertText() {
    auto alert = shownAlert();
    return alert ? alert->title() + "|" + alert->message() : std::string();
  }

  // Seeds the server's model with one control command.
  void seed(const platform::Value& command) {
    auto answer = server.control(command);
    ASSERT_TRUE(platform::boolOf(answer, "ok")) << command.dump() << " -> " << answer.dump();
  }
};

}  // namespace services_test
