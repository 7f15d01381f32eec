// One prepaid (stored-value) card of the user, as the server's card list
// and balance enquiry describe it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

class ModelCard {
 public:
  // A record of the card list, "cardIdx,cardType,cardAlias,cardTag";
  // nothing unless the text has exactly these four parts.
  static std::optional<ModelCard> cardWithString(std::string_view str);
  // A record of a balance enquiry's answer: cardIdx, cardNo, cardAlias and
  // balance (fen, read as a 64-bit integer).
  static ModelCard cardWithDictionary(const platform::Value& dictionary);

  // Every type but "99" can be merged into the account.
  bool isCombinableType() const;
  // Every type but "05" earns rewards.
  bool isRewardType() const;

  const std::string& cardIdx() const { return cardIdx_; }
  void setCardIdx(std::string v) { cardIdx_ = std::move(v); }
  const std::string& cardTag() const { return cardTag_; }
  void setCardTag(std::string v) { cardTag_ = std::move(v); }
  const std::string& cardAlias() const { return cardAlias_; }
  void setCardAlias(std::string v) { cardAlias_ = std::move(v); }
  const std::string& cardType() const { return cardType_; }
  void setCardType(std::string v) { cardType_ = std::move(v); }
  const std::string& cardNo() const { return cardNo_; }
  void setCardNo(std::string v) { cardNo_ = std::move(v); }
  // In fen.
  std::int64_t balance() const { return balance_; }
  void setBalance(std::int64_t fen) { balance_ = fen; }
  const std::string& iconimg() const { return iconimg_; }
  void setIconimg(std::string v) { iconimg_ = std::move(v); }

 private:
  std::string cardIdx_;
  std::string cardTag_;
  std::string cardAlias_;
  std::string cardType_;
  std::string cardNo_;
  std::int64_t balance_ = 0;
  std::string iconimg_;
};
