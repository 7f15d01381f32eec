// What a card's own data says of the card, as its bank reads it before
// anything else of a payment by it: its expiry date and its service code.
//  - The expiry date (YYMM, the year 20YY): the card is good through the
//    last day of that month, and expired from the first day of the next
//    one, by the bank's clock in its zone. A month other than 01 to 12 is
//    no date any card carries.
//  - The service code (ISO 7813, three digits): the first digit says
//    where the card may be used and whether it holds a chip (1, 2: everywhere;
//    5, 6: at home; 7: by agreement; 9: a test card), the second how it is
//    authorised (0, 2, 4), the third which services and PIN it takes (0 to
//    7). Any other digit is reserved: no card is issued with it.
// A record's track 2 (or its chip's equivalent) carries both; a record
// without one may state the expiry date in a field of its own
// (CardRecord::expiry), which is then read.
#pragma once

#include <string_view>

#include "tools/payserver/cards/card_record.h"

namespace payserver::cards {

enum class CardStanding {
  Good,
  Expired,
  NoSuchExpiry,       // not four digits, or a month other than 01 to 12
  NoSuchServiceCode,  // a reserved digit (ISO 7813)
};

// The standing of an expiry date YYMM in the month `yearMonthNow`
// (YYYYMM, the bank's month now).
CardStanding expiryStanding(std::string_view yymm, int yearMonthNow);

// The standing of the card a record reads: its track's expiry date and
// service code when it carries a track, else the expiry date it states
// (none: Good, as far as the record tells).
CardStanding cardStanding(const CardRecord& card, int yearMonthNow);

}  // namespace payserver::cards
