#include "tools/payserver/actions/hotel_records.h"

#include <cmath>

#include "platform/foundation/date_format.h"

namespace payserver {

namespace {

struct BuiltInHotel {
  const char* id;
  const char* name;
  const char* city;
  const char* area;
  const char* star;
  const char* rating;
  int good;
  int bad;
  const char* address;
  const char* phone;
  int price;  // yuan: the standard room for one night
};

// The server's own hotels; three rooms each, priced from the standard room.
constexpr BuiltInHotel kBuiltInHotels[] = {
    {"10001", "锦程大酒店", "上海", "黄浦区", "3", "4.5", 1280, 36, "上海市黄浦区南京东路299号", "021-63510001", 288},
    {"10002", "外滩商务酒店", "上海", "黄浦区", "3", "4.3", 860, 41, "上海市黄浦区九江路88号", "021-63510002", 318},
    {"10003", "静安快捷酒店", "上海", "静安区", "3", "4.1", 540, 52, "上海市静安区江宁路520号", "021-62150003", 198},
    {"10004", "徐家汇假日酒店", "上海", "徐汇区", "3", "4.4", 970, 30, "上海市徐汇区漕溪北路18号", "021-64260004", 358},
    {"10005", "浦东机场宾馆", "上海", "浦东新区", "3", "4.0", 410, 47, "上海市浦东新区启航路900号", "021-68350005", 268},
    {"10006", "陆家嘴国际酒店", "上海", "浦东新区", "4", "4.6", 2310, 28, "上海市浦东新区陆家嘴环路1000号", "021-68880006", 688},
    {"10007", "虹桥枢纽酒店", "上海", "闵行区", "3", "4.2", 780, 39, "上海市闵行区申贵路1500号", "021-52260007", 298},
    {"10008", "人民广场精品酒店", "上海", "黄浦区", "4", "4.7", 1650, 19, "上海市黄浦区西藏中路168号", "021-63220008", 528},
    {"10009", "五角场宾馆", "上海", "杨浦区", "3", "3.9", 330, 58, "上海市杨浦区淞沪路77号", "021-65110009", 218},
    {"10010", "中山公园酒店", "上海", "长宁区", "3", "4.2", 690, 33, "上海市长宁区长宁路1018号", "021-62250010", 278},
    {"10011", "豫园客栈", "上海", "黄浦区", "3", "4.4", 880, 26, "上海市黄浦区方浜中路269号", "021-63550011", 338},
    {"10012", "滨江五星大饭店", "上海", "浦东新区", "5", "4.8", 3120, 22, "上海市浦东新区滨江大道2727号", "021-58880012", 1288},
    {"20001", "王府井大饭店", "北京", "东城区", "4", "4.6", 2010, 31, "北京市东城区王府井大街57号", "010-65120001", 588},
    {"20002", "西单商务酒店", "北京", "西城区", "3", "4.2", 760, 44, "北京市西城区西单北大街120号", "010-66020002", 328},
    {"20003", "首都机场宾馆", "北京", "顺义区", "3", "4.0", 450, 50, "北京市顺义区机场路1号", "010-64560003", 258},
};

platform::Value builtInRoom(const BuiltInHotel& hotel, int type, const char* name, int price,
                            const char* description, const char* gift) {
  const std::string id = std::to_string(type);
  return {{"RoomTypeId", id},
          {"RoomTypeName", name},
          {"RatePlanId", std::string(hotel.id) + id},
          {"AveragePrice", std::to_string(price)},
          {"TotalPrice", std::to_string(price)},
          {"Description", description},
          {"GiftDescription", gift},
          {"PicUrl", nullptr}};
}

platform::Value builtInHotel(const BuiltInHotel& h) {
  platform::Value rooms = platform::Value::array();
  rooms.push_back(builtInRoom(h, 1, "标准间", h.price, "两张单人床，25平方米，含双早", "连住两晚赠送接机一次"));
  rooms.push_back(builtInRoom(h, 2, "大床房", h.price + 40, "一张大床，28平方米，含双早", "入住即赠水果一份"));
  rooms.push_back(builtInRoom(h, 3, "豪华套房", h.price * 2, "卧室与客厅分开，55平方米，含双早",
                              "延迟退房至14:00\n免费使用行政酒廊"));
  return {{"HotelId", h.id},
          {"HotelName", h.name},
          {"CityName", h.city},
          {"AreaName", h.area},
          {"StarCode", h.star},
          {"Star", h.star},
          {"Rating", h.rating},
          {"GoodCommentCount", std::to_string(h.good)},
          {"BadCommentCount", std::to_string(h.bad)},
          {"TotalCommentCount", std::to_string(h.good + h.bad)},
          {"Address", h.address},
          {"GeneralAmenities", "免费无线网络\n停车场\n餐厅\n24小时前台"},
          {"TrafficAndAroundInformations", "距地铁站步行约5分钟\n距火车站约20分钟车程"},
          {"FeatureInfo", std::string(h.name) + "位于" + h.area + "，交通便利，客房干净舒适，适合商务与休闲出行。"},
          {"Phone", h.phone},
          {"PicUrl", ""},
          {"PicUrls", platform::Value::array()},
          {"Rooms", rooms}};
}

}  // namespace

platform::Value builtInHotelCatalogue() {
  platform::Value hotels = platform::Value::array();
  for (const auto& h : kBuiltInHotels) hotels.push_back(builtInHotel(h));
  return hotels;
}

platform::Value hotelCatalogue(const Model& model) {
  auto given = model.records().serviceRecords(hotels::kCatalogue);
  if (!given.empty()) {
    if (const platform::Value* list = platform::member(given.back().value, "hotels"); list && list->is_array())
      return *list;
  }
  return builtInHotelCatalogue();
}

const platform::Value* findHotel(const platform::Value& catalogue, const std::string& hotelId) {
  if (hotelId.empty() || !catalogue.is_array()) return nullptr;
  for (const auto& hotel : catalogue) {
    if (platform::stringOf(hotel, "HotelId") == hotelId) return &hotel;
  }
  return nullptr;
}

std::optional<std::int64_t> hotelDayNumber(const std::string& date) {
  if (date.size() != 10) return std::nullopt;
  auto instant = platform::parseDate(date, "yyyy-MM-dd", "UTC");
  if (!instant) return std::nullopt;
  // The parser is lenient about some fields: only a date that prints back
  // as given is one.
  if (platform::formatDate(*instant, "yyyy-MM-dd", "UTC") != date) return std::nullopt;
  return static_cast<std::int64_t>(std::floor(*instant / 86400));
}

std::string hotelRequestDate(const ActionContext& c) {
  const std::string day = c.field("transDate");
  if (isDigits(day, 8)) return day;
  return platform::formatDate(c.model.now(), "yyyyMMdd", platform::kShanghaiTimeZone);
}

std::string hotelRequestTime(const ActionContext& c) {
  const std::string time = c.field("transTime");
  if (isDigits(time, 6)) return time;
  return platform::formatDate(c.model.now(), "HHmmss", platform::kShanghaiTimeZone);
}

std::int64_t hotelToday(const ActionContext& c) {
  const std::string day = hotelRequestDate(c);
  return hotelDayNumber(day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2)).value_or(0);
}

std::optional<int> hotelPage(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(text);
}

Answer hotelAnswer(const ActionContext& c, platform::Value bean) {
  platform::Value result = {{"RESULT", "0"}};
  if (bean.is_object()) {
    for (const auto& [key, value] : bean.items()) result[key] = value;
  }
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean", result}}.dump();
  return a;
}

Answer hotelRefusal(const ActionContext& c, const std::string& message) {
  Answer a = c.answer(codes::kOk, "处理完成");
  a.jsonData = platform::Value{{"resultBean", {{"RESULT", "1"}, {"MSG", message}}}}.dump();
  return a;
}

}  // namespace payserver
