// One bank card bound to the user's account (withdrawal, transfer or
// credit-card repayment), from the server's bank-card list or built field
// by field by an entry screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

class ModelBankCard {
 public:
  // An empty record (its repayment day "").
  ModelBankCard() = default;
  // One item of the bank-card list's "resultBean". The bank name comes
  // from the bank list when the item has none; the tag is the remark, or
  // else the last 4 characters of an account number of 5 or more.
  static ModelBankCard cardWithDictionary(const platform::Value& dictionary);
  // A record from its text form: the fourteen fields in the order below
  // (cardIdx first, repaymentDate last), separated by ","; nothing unless
  // the text has exactly fourteen parts. An empty part is an empty field.
  static std::optional<ModelBankCard> cardWithString(std::string_view str);

  const std::string& cardIdx() const { return cardIdx_; }
  void setCardIdx(std::string v) { cardIdx_ = std::move(v); }
  const std::string& cardUserName() const { return cardUserName_; }
  void setCardUserName(std::string v) { cardUserName_ = std::move(v); }
  const std::string& cardProv() const { return cardProv_; }
  void setCardProv(std::string v) { cardProv_ = std::move(v); }
  const std::string& cardCity() const { return cardCity_; }
  void setCardCity(std::string v) { cardCity_ = std::move(v); }
  const std::string& cardBankName() const { return cardBankName_; }
  void setCardBankName(std::string v) { cardBankName_ = std::move(v); }
  const std::string& cardBranchName() const { return cardBranchName_; }
  void setCardBranchName(std::string v) { cardBranchName_ = std::move(v); }
  const std::string& cardCardNo() const { return cardCardNo_; }
  void setCardCardNo(std::string v) { cardCardNo_ = std::move(v); }
  const std::string& cardTag() const { return cardTag_; }
  void setCardTag(std::string v) { cardTag_ = std::move(v); }
  const std::string& cardProvId() const { return cardProvId_; }
  void setCardProvId(std::string v) { cardProvId_ = std::move(v); }
  const std::string& bankCityId() const { return bankCityId_; }
  void setBankCityId(std::string v) { bankCityId_ = std::move(v); }
  const std::string& branchBankId() const { return branchBankId_; }
  void setBranchBankId(std::string v) { branchBankId_ = std::move(v); }
  const std::string& bankId() const { return bankId_; }
  void setBankId(std::string v) { bankId_ = std::move(v); }
  const std::string& remark() const { return remark_; }
  void setRemark(std::string v) { remark_ = std::move(v); }
  // The monthly repayment day of a credit card, decimal text.
  const std::string& repaymentDate() const { return repaymentDate_; }
  void setRepaymentDate(std::string v) { repaymentDate_ = std::move(v); }

 private:
  std::string cardIdx_;
  std::string cardUserName_;
  std::string cardProv_;
  std::string cardCity_;
  std::string cardBankName_;
  std::string cardBranchName_;
  std::string cardCardNo_;
  std::string cardTag_;
  std::string cardProvId_;
  std::string bankCityId_;
  std::string branchBankId_;
  std::string bankId_;
  std::string remark_;
  std::string repaymentDate_;
};
