// The hotel screens as a person meets them, over the travel fixture: the
// member signed in at the stand-in payment server, whose hotel catalogue
// the tests give; lists pulled by a finger.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/screens/base_list_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "tests/travel/travel_test_support.h"

namespace hotel_test {

using platform::Value;
using travel_test::kMember;

// A room of the catalogue: 288 yuan a night unless priced otherwise.
inline Value room(const std::string& typeId, const std::string& name, const std::string& price = "288",
                  const Value& picture = nullptr) {
  return {{"RoomTypeId", typeId},         {"RoomTypeName", name},
          {"RatePlanId", "RP" + typeId},  {"AveragePrice", price},
          {"TotalPrice", price},          {"Description", name + "，含双早"},
          {"GiftDescription", "连住两晚\n赠送接机"}, {"PicUrl", picture}};
}

// A hotel of the catalogue in Shanghai.
inline Value hotel(const std::string& id, const std::string& name, const std::string& star = "3",
                   const Value& rooms = Value::array({room("101", "标准间")})) {
  return {{"HotelId", id},
          {"HotelName", name},
          {"CityName", "上海"},
          {"AreaName", "黄浦区"},
          {"StarCode", star},
          {"Star", star},
          {"Rating", "4.5"},
          {"GoodCommentCount", "120"},
          {"BadCommentCount", "3"},
          {"TotalCommentCount", "123"},
          {"Address", "上海市黄浦区南京东路1号"},
          {"GeneralAmenities", "免费无线网络\n停车场"},
          {"TrafficAndAroundInformations", "近地铁站"},
          {"FeatureInfo", "外滩旁"},
          {"Phone", "021-63210000"},
          {"PicUrl", ""},
          {"PicUrls", Value::array()},
          {"Rooms", rooms}};
}

class HotelTest : public travel_test::TravelTest {
 protected:
  // The hotels the server offers from now on.
  void offer(const Value& hotels) { seed({{"hotels", hotels}}); }

  // The fields of the last request of the action as the screen gave them
  // (without the time and log number the connection adds); null when none
  // was sent.
  platform::Value lastFields(const std::string& action) {
    auto sent = requestsOf(action);
    if (sent.empty()) return platform::Value();
    platform::Value fields = sent.back()["fields"];
    for (const char* added : {"transDate", "transTime", "transLogNo"}) fields.erase(added);
    return fields;
  }


  // A finger pulls the list up past its end and lets go; what is ready
  // to run then runs (a request reaches the server and is answered).
  void pullUp(PullTableView& table) {
    const double bottom = std::max(table.contentSize().height, table.bounds().height());
    const double target = bottom - table.bounds().height() + PullTableView::kTriggerDistance + 5;
    table.simulateDrag({0, table.contentOffset().y - target}, false);
    env.runUntilIdle();
  }
  // A finger pulls the list down past its top and lets go.
  void pullDown(PullTableView& table) {
    table.simulateDrag({0, table.contentOffset().y + PullTableView::kTriggerDistance + 5}, false);
    env.runUntilIdle();
  }

  // The texts of a table's rows, row by row, each row's texts joined by "|".
  static std::vector<std::string> rowLines(ui::TableView& table) {
    std::vector<std::string> lines;
    for (const auto& row : table.rowTexts()) {
      std::string line;
      for (const auto& text : row.texts) line += (line.empty() ? "" : "|") + text;
      lines.push_back(line);
    }
    return lines;
  }
};

}  // namespace hotel_test
