/*
 * Fills the row of one cabin, putting a fixed label text before each value read from the record.
 */
#include "travel/flights/air_route_cell.h"

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "travel/flights/flight_record.h"

AirRouteCell::AirRouteCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("priceLabel", priceLabel);
  declarePart("seatLabel", seatLabel);
  declarePart("leftCountLabel", leftCountLabel);
}

void AirRouteCell::setItemInfo(const platform::Value& cabin) {
  priceLabel->setText(platform::format("￥%@", flightField(cabin, "PRICE_STAND")));
  const platform::Value& count = flightField(cabin, "COUNT");
  // Only an empty string means plenty of seats; a COUNT of 5 reads "余票：5" and 0 reads "余票：0". The
  // type is tested first, so a number is never read as a string.
  if (count.is_string() && count.get<std::string>().empty()) {
    leftCountLabel->setText("余票：充足");
  } else {
    leftCountLabel->setText(platform::format("余票：%@", count));
  }
  seatLabel->setText(platform::format("仓位：%@", flightField(cabin, "SEAT")));
}
