// The train booking screens as a person meets them: opened by class name
// over the checkout's starting screen, with the member signed in at the
// stand-in payment server, paying at the checkout as the paid services do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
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

  // Moves the phone's clock, and the server's with it, on to the next
  // moment the clocks in Shanghai read hour:minute.
  void moveClockTo(int hour, int minute) {
    const platform::CalendarFields now =
        platform::calendarFields(env.now(), platform::kShanghaiTimeZone);
    double seconds =
        (hour * 60 + minute) * 60.0 - ((now.hour * 60 + now.minute) * 60.0 + now.second);
    if (seconds <= 0) seconds += 86400;
    env.advance(seconds);
    ASSERT_TRUE(platform::boolOf(server.control({{"clock", env.now()}}), "ok"));
  }

  // The fields of the requests of the action the server saw, oldest first.
  std::vector<platform::Value> fieldsSent(const std::string& action) {
    std::vector<platform::Value> out;
    for (const auto& request : requestsOf(action)) out.push_back(request["fields"]);
    return out;
  }

  // The server answers the next request with the answer document of
  // `action` carrying `data` as its JSON data.
  void answerNextWith(const std::string& action, const platform::Value& data,
                      const std::string& respCode = "0000", const std::string& respDesc = "成功") {
    const std::string body = "<RLPay application=\"" + action + ".Rsp\"><respCode>" + respCode +
                             "</respCode><respDesc>" + respDesc +
                             "</respDesc><dataType>json</dataType><data>" + data.dump() +
                             "</data></RLPay>";
    seed({{"fault", "raw"}, {"count", 1}, {"body", body}});
  }
};

}  // namespace travel_test
