#include "tools/payserver/cards/test_cards.h"

#include <algorithm>
#include <array>

namespace payserver::cards {

namespace {

struct TestCard {
  std::string_view number;
  std::string_view pin;
};

// The cards of the simulated readers and of the README's examples, and one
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
