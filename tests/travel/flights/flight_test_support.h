// The flight screens as a person meets them: over the checkout's starting
// screen, with the member signed in at the stand-in payment server, the
// server's flights seeded or its next answer written by the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "tests/support/device_time_zone.h"
#include "tests/travel/travel_test_support.h"

namespace flight_test {

using travel_test::kMember;

// The test's day (2024-05-06) and two days later.
inline constexpr const char* kToday = "2024-05-06";
inline constexpr const char* kFlightDay = "2024-05-08";

// A flight as the server lists it, with its cabins.
inline platform::Value flightRecord(const std::string& number, const platform::Value& cabins,
                                    const std::string& isJt = "0") {
  return {{"FLIGHT", number}, {"GO_TIME", "08:00"}, {"TO_TIME", "10:15"}, {"PTYPE", "738"},
          {"IS_JT", isJt},    {"JJ", "50"},         {"RY", "50"},         {"DATA", cabins}};
}

inline platform::Value cabinRecord(const std::string& seat, const std::string& sale,
                                   const std::string& count = "") {
  return {{"SEAT", seat},       {"ZK", "100"},         {"PRICE_STAND", "1130"},
          {"PRICE_SALE", sale}, {"PRICE_COST", "950"}, {"COUNT", count}};
}

class FlightTest : public travel_test::TravelTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  // The server's next answer, whatever is asked: the action's answer
  // document with `data` as its JSON data.
  void answerNext(const std::string& action, const platform::Value& data,
                  const std::string& respCode = "0000", const std::string& respDesc = "成功") {
    const std::string body = "<RLPay application=\"" + action + ".Rsp\"><respCode>" + respCode +
                             "</respCode><respDesc>" + respDesc +
                             "</respDesc><dataType>json</dataType><data>" + data.dump() +
                             "</data></RLPay>";
    seed({{"fault", "raw"}, {"count", 1}, {"body", body}});
  }

  void seedFlights(const std::string& dep, const std::string& arr, const std::string& day,
                   const platform::Value& flights) {
    seed({{"flights", flights}, {"dep", dep}, {"arr", arr}, {"date", day}});
  }

  // A frequent passenger of the member at the server; answers its CID.
  std::string addLinkMan(const std::string& name, const std::string& pid,
                         const std::string& mobile = "13700137000") {
    auto added = server.control({{"linkMan",
                                  {{"CNAME", name},
                                   {"PID", pid},
                                   {"PIDTYPE", "NI"},
                                   {"MOBILENO", mobile},
                                   {"CTYPE", "成人"}}},
                                 {"mobile", kMember}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "CID");
  }

  // The fields of the last request of the action (null when none was sent).
  platform::Value lastFields(const std::string& action) {
    auto sent = requestsOf(action);
    return sent.empty() ? platform::Value() : sent.back()["fields"];
  }

  // What each row of a section shows.
  static std::vector<std::string> rowsOf(ui::TableView& table, int section) {
    std::vector<std::string> rows;
    for (const auto& row : table.rowTexts()) {
      if (row.indexPath.section != section) continue;
      std::string text;
      for (const auto& part : row.texts) text += (text.empty() ? "" : "|") + part;
      rows.push_back(text);
    }
    return rows;
  }

  template <class T>
  std::shared_ptr<T> top() {
    return std::dynamic_pointer_cast<T>(nav->topViewController());
  }
};

}  // namespace flight_test
