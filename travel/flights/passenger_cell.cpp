/*
 * Declares the row's three labels under the names by which a layout supplies them.
 */
#include "travel/flights/passenger_cell.h"

#include "platform/ui/label.h"

PassengerCell::PassengerCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("nameLabel", nameLabel);
  declarePart("phoneLabel", phoneLabel);
  declarePart("idLabel", idLabel);
}
