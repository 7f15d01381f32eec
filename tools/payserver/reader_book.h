// The book of the card readers bound to users and of what their cards
// answer: the balance a card balance enquiry tells, and the credit card of
// a user's senior certification. Safe to call from the request threads at
// once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/book.h"
#include "tools/payserver/user_book.h"

namespace payserver {

// What "BankCardBalance" answers a user: the balance of the card read,
// or, when `refusal` is not empty, a refusal with that text.
struct CardBalance {
  std::int64_t balance = 0;  // fen
  std::string refusal;
};

// A senior certification's card number as its row keeps it: sealed.
std::string keptSeniorCard(const Book& db, const std::string& mobileNo, const std::string& account);
// The member's bound readers (the JSON text of their row) with each card's
// number kept sealed in its place (`cardNoSealed` in place of `cardNo`);
// nothing when the text holds no number in clear.
std::optional<std::string> keptBoundReaders(const Book& db, const std::string& mobileNo, const std::string& readers);

class ReaderBook : protected Book {
 public:
  // The tables of the bound readers, the card balances and the senior
  // certifications' cards.
  static void createTables(const Schema& schema);

  // `users`: whose readers may be set (a user of that book).
  ReaderBook(StateFiles& files, const UserBook& users) : Book(files), users_(users) {}

  // The card readers bound to the user, each {"terminalId", "bindCards":
  // [{"bankId", "cardNo"}]}; an empty list when none are. Each card's
  // number is kept sealed in its place (keptBoundReaders); a card whose
  // number no longer opens is not listed.
  platform::Value boundReaders(const std::string& mobileNo) const;
  // Replaces them; false, with the reason, when `readers` is not a list of
  // that form (texts only) or there is no such user.
  bool setBoundReaders(const std::string& mobileNo, const platform::Value& readers,
                       std::string* problem);
  // What the user's card balance enquiries answer (a balance of 0 until set).
  CardBalance cardBalance(const std::string& mobileNo) const;
  void setCardBalance(const std::string& mobileNo, const CardBalance& balance);
  // The credit-card number of the user's senior certification ("" when the
  // user has not applied, or when its sealed number no longer opens): kept
  // sealed in the user's row of it (sealed_numbers.h).
  std::string seniorCard(const std::string& mobileNo) const;
  void setSeniorCard(const std::string& mobileNo, const std::string& account);

 private:
  const UserBook& users_;
};

}  // namespace payserver
