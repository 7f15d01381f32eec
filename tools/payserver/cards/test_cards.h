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

}  // namespace payserver::cards
