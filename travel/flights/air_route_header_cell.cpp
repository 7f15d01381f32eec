/*
 * Registers the six labels of a flight header by name; the flight list writes their texts, so the
 * class keeps no flight data.
 */
#include "travel/flights/air_route_header_cell.h"

#include "platform/ui/label.h"

AirRouteHeaderCell::AirRouteHeaderCell(std::string reuseIdentifier)
    : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("startTimeLabel", startTimeLabel);
  declarePart("endTimeLabel", endTimeLabel);
  declarePart("airNameLabel", airNameLabel);
  declarePart("airTypeLabel", airTypeLabel);
  declarePart("remarkLabel", remarkLabel);
  declarePart("priceLabel", priceLabel);
}
