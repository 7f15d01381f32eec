/*
 * Copies the fields of one order record into the labels of a list row, which the constructor
 * declares by name.
 */
#include "travel/flights/order_list_cell.h"

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "travel/flights/airline_name.h"
#include "travel/flights/flight_record.h"

OrderListCell::OrderListCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("startCityLabel", startCityLabel);
  declarePart("endCityLabel", endCityLabel);
  declarePart("airNameLabel", airNameLabel);
  declarePart("startTimeLabel", startTimeLabel);
  declarePart("endTimeLabel", endTimeLabel);
  declarePart("dateLabel", dateLabel);
  declarePart("priceLabel", priceLabel);
  declarePart("seatLabel", seatLabel);
}

// The labels are used without a null check, so the declared parts must be filled before this runs.
void OrderListCell::setItemInfo(const platform::Value& order) {
  // Goes through flightField and "%@", so an order without AMOUNT reads "￥(null)"; the other
  // labels take their text from stringOf.
  priceLabel->setText(platform::format("￥%@", flightField(order, "AMOUNT")));
  startCityLabel->setText(platform::stringOf(order, "DEP"));
  endCityLabel->setText(platform::stringOf(order, "ARR"));
  startTimeLabel->setText(platform::stringOf(order, "GO_TIME"));
  endTimeLabel->setText(platform::stringOf(order, "TO_TIME"));
  dateLabel->setText(platform::stringOf(order, "GO_DATE"));
  seatLabel->setText(platform::stringOf(order, "STATE"));
  airNameLabel->setText(airName(platform::stringOf(order, "FLIGHT")));
}
