// A card-data string for tests whose payments need a card but no reader:
// a record the stand-in payment server reads (the first vendor's EMV audio
// reader with old firmware sends the card number and expiry date as
// digits), of a card the server does not know, so that any PIN typed on
// the phone pays.
#pragma once

namespace test_card_data {

// Card 6225880123456789, expiry 2812: receipts show "************6789".
inline constexpr const char* kUnknownCard = "FF62258801234567892812";

}  // namespace test_card_data
