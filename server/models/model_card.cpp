/*
 * Builds prepaid card records from a list text or a balance dictionary and answers questions about
 * their type. The two sources fill different fields: the text gives type and tag, the dictionary
 * gives number and balance.
 */
#include "server/models/model_card.h"

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace {

constexpr std::string_view kMergedNotAllowedType = "99";
constexpr std::string_view kNoRewardType = "05";

}  // namespace

std::optional<ModelCard> ModelCard::cardWithString(std::string_view str) {
  const std::vector<std::string> parts = platform::text::split(str, ",");
  if (parts.size() != 4) return std::nullopt;
  ModelCard card;
  card.cardIdx_ = parts[0];
  card.cardType_ = parts[1];
  card.cardAlias_ = parts[2];
  card.cardTag_ = parts[3];
  return card;
}

ModelCard ModelCard::cardWithDictionary(const platform::Value& dictionary) {
  ModelCard card;
  card.cardIdx_ = platform::stringOf(dictionary, "cardIdx");
  card.cardNo_ = platform::stringOf(dictionary, "cardNo");
  card.cardAlias_ = platform::stringOf(dictionary, "cardAlias");
  card.balance_ = platform::int64Of(dictionary, "balance");
  return card;
}

// Types are compared as text. A card from cardWithDictionary has an empty type, so it passes both
// this test and isRewardType.
bool ModelCard::isCombinableType() const { return cardType_ != kMergedNotAllowedType; }

bool ModelCard::isRewardType() const { return cardType_ != kNoRewardType; }
