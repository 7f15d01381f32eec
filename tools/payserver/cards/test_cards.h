// The test cards the stand-in plays the issuing bank for: it knows their
// PINs and refuses a wrong one. Any other card is paid without a PIN check,
// as a stand-in for banks it does not know.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace payserver::cards {

// The test card's PIN; nothing for another card. A card number whose hidden
// digits are '*' is the test card whose shown digits it matches.
std::optional<std::string> testCardPin(std::string_view cardNumber);
// The whole number of the test card the number shows (hidden digits '*'
// matched as testCardPin matches them); nothing for another card. A card's
// wrong PINs are counted by this number, whichever reader read it.
std::optional<std::string> testCardNumber(std::string_view cardNumber);

// The track 2 the issuer writes on a card (a test card's stripe, or with
// "D" as its separator a chip's track-2-equivalent data): the number, the
// separator, the expiry date (YYMM), the service code and the discretionary
// data, whose first three digits are the card verification value under the
// issuer's key (card_proof.h).
std::string issuedTrack2(std::string_view cardNumber, std::string_view expiry,
                         std::string_view serviceCode, char separator = '=');
// Whether the track's card verification value is the issuer's.
bool issuedValueHolds(std::string_view track2);

}  // namespace payserver::cards
