/*
 * Builds bank card records from two sources: a dictionary with named fields, and a comma-separated
 * text whose fields are known by position alone. The dictionary form fills gaps by looking up the
 * bank name and deriving the tag; the text form takes its fields exactly as they stand.
 */
#include "server/models/model_bank_card.h"

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"

namespace {

// An account number this long or longer is tagged by its last 4 characters.
constexpr std::size_t kTaggableLength = 5;
constexpr std::size_t kTagLength = 4;

}  // namespace

ModelBankCard ModelBankCard::cardWithDictionary(const platform::Value& d) {
  ModelBankCard card;
  card.cardIdx_ = platform::stringOf(d, "cardIdx");
  card.cardUserName_ = platform::stringOf(d, "name");
  card.cardProv_ = platform::stringOf(d, "bankProvince");
  card.cardProvId_ = platform::stringOf(d, "bankProvinceId");
  card.cardCity_ = platform::stringOf(d, "bankCity");
  card.bankCityId_ = platform::stringOf(d, "bankCityId");
  card.branchBankId_ = platform::stringOf(d, "branchBankId");

  card.bankId_ = platform::stringOf(d, "bankId");
  card.cardBankName_ = platform::stringOf(d, "bankName");
  // The lookup needs bankId_, so that field is filled first. A bank the list does not know leaves
  // the name empty.
  if (card.cardBankName_.empty()) {
    card.cardBankName_ = GlobalInfo::getBankName(card.bankId_).value_or("");
  }
  card.cardBranchName_ = platform::stringOf(d, "branchBankName");
  card.cardCardNo_ = platform::stringOf(d, "accountNo");

  card.remark_ = platform::stringOf(d, "remark");
  const std::size_t length = platform::text::utf16Length(card.cardCardNo_);
  if (!card.remark_.empty()) {
    card.cardTag_ = card.remark_;
  } else if (length >= kTaggableLength) {
    // Length and position both count UTF-16 units. A number of 10 characters is cut from position
    // 6 and one of 5 from position 1, leaving 4 each time.
    card.cardTag_ = platform::text::utf16SubstringFrom(card.cardCardNo_, length - kTagLength);
  } else {
    // The remark is empty on this path, so a number shorter than 5 gives an empty tag.
    card.cardTag_ = card.remark_;
  }
  return card;
}

std::optional<ModelBankCard> ModelBankCard::cardWithString(std::string_view str) {
  std::vector<std::string> parts = platform::text::split(str, ",");
  ModelBankCard card;
  // The order of these pointers is the text format itself, so moving one changes the meaning of
  // existing texts.
  std::string* fields[] = {&card.cardIdx_,      &card.cardUserName_, &card.cardProv_,
                           &card.cardCity_,     &card.cardBankName_, &card.cardBranchName_,
                           &card.cardCardNo_,   &card.cardTag_,      &card.cardProvId_,
                           &card.bankCityId_,   &card.branchBankId_, &card.bankId_,
                           &card.remark_,       &card.repaymentDate_};
  // This check keeps the index below within fields. A comma inside a field adds a part, and the
  // whole text is then refused.
  if (parts.size() != std::size(fields)) return std::nullopt;
  for (std::size_t i = 0; i < parts.size(); ++i) *fields[i] = std::move(parts[i]);
  return card;
}
