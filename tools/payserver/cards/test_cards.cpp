#include "tools/payserver/cards/test_cards.h"

#include <algorithm>
#include <array>

#include "tools/payserver/cards/card_proof.h"

namespace payserver::cards {

namespace {

struct TestCard {
  std::string_view number;
  std::string_view pin;
};

// The cards of the simulated readers and of the host's examples, and one
// whose PIN differs, for the readers that key a fixed PIN.
constexpr std::array<TestCard, 5> kTestCards = {{
    {"6222021234567890", "123456"},
    {"6222021234567890123", "123456"},
    {"6217001234567890", "123456"},
    {"6217001234567890123", "123456"},
    {"6222029876543210", "888888"},
}};

bool shows(std::string_view cardNumber, std::string_view testNumber) {
  return cardNumber.size() == testNumber.size() &&
         std::equal(cardNumber.begin(), cardNumber.end(), testNumber.begin(),
                    [](char shown, char digit) { return shown == '*' || shown == digit; });
}

const TestCard* testCardShown(std::string_view cardNumber) {
  const auto card = std::find_if(kTestCards.begin(), kTestCards.end(),
                                 [&](const TestCard& c) { return shows(cardNumber, c.number); });
  return card == kTestCards.end() ? nullptr : &*card;
}

}  // namespace

std::optional<std::string> testCardPin(std::string_view cardNumber) {
  const TestCard* card = testCardShown(cardNumber);
  if (!card) return std::nullopt;
  return std::string(card->pin);
}

std::optional<std::string> testCardNumber(std::string_view cardNumber) {
  const TestCard* card = testCardShown(cardNumber);
  if (!card) return std::nullopt;
  return std::string(card->number);
}

}  // namespace payserver::cards

namespace payserver::cards {

namespace {

// The issuer's card verification key of its test cards (two-key triple
// DES). A test key, fixed and public; no card in the field carries values
// under it.
constexpr std::string_view kIssuerCvk =
    "\x4A\x6B\x91\x2C\x07\xD3\x58\xE1\x9F\x20\x6C\xB4\x35\x8E\x7A\x12";

// Digits that follow the card verification value in the discretionary data.
constexpr std::string_view kDiscretionaryFill = "00000";

}  // namespace

std::string issuedTrack2(std::string_view cardNumber, std::string_view expiry,
                         std::string_view serviceCode, char separator) {
  return std::string(cardNumber) + separator + std::string(expiry) + std::string(serviceCode) +
         cardVerificationValue(kIssuerCvk, cardNumber, expiry, serviceCode) +
         std::string(kDiscretionaryFill);
}

bool issuedValueHolds(std::string_view track2) {
  const auto track = readTrack2(track2);
  return track && track->discretionary.size() >= 3 &&
         track->discretionary.substr(0, 3) ==
             cardVerificationValue(kIssuerCvk, track->cardNumber, track->expiry, track->serviceCode);
}

}  // namespace payserver::cards
