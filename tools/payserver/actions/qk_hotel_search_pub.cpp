// The hotels of a city for a stay, page by page (pages count from 0, ten
// hotels a page): `cityname` (a trailing "市" ignored on both sides),
// optionally part of the hotel's name (`hotelname`) and of its area
// (`areaname`), and the star class `starcode` (empty: any), for the stay
// from `checkindate` to `checkoutdate` ("yyyy-MM-dd", at least one night).
// resultBean {RESULT, TOTALPAGE, PAGE, DATA {HotelList [{HotelId, PicUrl,
// HotelName, StarCode, Rating, TotalCommentCount, LowestPrice, Address}]}};
// a page past the last is empty.
#include "platform/foundation/text.h"
#include "tools/payserver/actions/hotel_records.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

std::string hotelCityKey(const std::string& city) {
  std::string key = platform::text::trim(city);
  if (platform::text::hasSuffix(key, "市")) key.resize(key.size() - std::string("市").size());
  return key;
}

// The price text of the hotel's cheapest room.
std::string lowestRoomPrice(const platform::Value& hotel) {
  std::string lowest;
  std::optional<std::int64_t> lowestFen;
  if (const platform::Value* rooms = platform::member(hotel, "Rooms"); rooms && rooms->is_array()) {
    for (const auto& room : *rooms) {
      const std::string price = platform::stringOf(room, "TotalPrice");
      auto fen = yuanToFen(price);
      if (fen && (!lowestFen || *fen < *lowestFen)) {
        lowestFen = fen;
        lowest = price;
      }
    }
  }
  return lowest;
}

}  // namespace

Answer qkHotelSearchPub(ActionContext& c) {
  const std::string city = hotelCityKey(c.field("cityname"));
  if (city.empty()) return hotelRefusal(c, "请输入城市名称");
  auto checkIn = hotelDayNumber(c.field("checkindate"));
  auto checkOut = hotelDayNumber(c.field("checkoutdate"));
  if (!checkIn || !checkOut || *checkOut <= *checkIn) return hotelRefusal(c, "入住或离开日期有误");
  auto page = hotelPage(c.field("page"));
  if (!page) return c.answer(codes::kBadField, "页码错误");

  const std::string name = c.field("hotelname");
  const std::string area = c.field("areaname");
  const std::string star = c.field("starcode");
  platform::Value found = platform::Value::array();
  for (const auto& hotel : hotelCatalogue(c.model)) {
    if (hotelCityKey(platform::stringOf(hotel, "CityName")) != city) continue;
    if (!name.empty() && !platform::text::contains(platform::stringOf(hotel, "HotelName"), name)) continue;
    if (!area.empty() && !platform::text::contains(platform::stringOf(hotel, "AreaName"), area)) continue;
    if (!star.empty() && platform::stringOf(hotel, "StarCode") != star) continue;
    platform::Value row = platform::Value::object();
    for (const char* key : {"HotelId", "PicUrl", "HotelName", "StarCode", "Rating", "TotalCommentCount"}) {
      if (const platform::Value* value = platform::member(hotel, key)) row[key] = *value;
    }
    row["LowestPrice"] = lowestRoomPrice(hotel);
    row["Address"] = platform::stringOf(hotel, "Address");
    found.push_back(row);
  }

  const int total = static_cast<int>(found.size());
  const int pages = (total + hotels::kPageSize - 1) / hotels::kPageSize;
  platform::Value list = platform::Value::array();
  for (int i = *page * hotels::kPageSize; i < total && i < (*page + 1) * hotels::kPageSize; ++i)
    list.push_back(found[static_cast<std::size_t>(i)]);
  return hotelAnswer(c, {{"TOTALPAGE", std::to_string(pages)},
                         {"PAGE", std::to_string(*page)},
                         {"DATA", {{"HotelList", list}}}});
}

}  // namespace payserver
