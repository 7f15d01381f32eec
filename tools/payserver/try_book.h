// The book of the one counter of wrong tries (tries.h) of passwords, codes
// and cards, by kind and subject (the subject in clear; a secret one is
// kept as the keyed digest of it). Safe to call from the request threads
// at once; the other books count through it inside their own work on the
// state.
#pragma once

#include <string>

#include "tools/payserver/book.h"
#include "tools/payserver/tries.h"

namespace payserver {

class TryBook : protected Book {
 public:
  // How many wrong login passwords in a row lock the account's password.
  static constexpr int kPasswordWrongTries = 5;
  // Wrong tries of a password or of a template's codes are forgotten this
  // long after the last of them; so a lock lasts this long.
  static constexpr double kWrongTriesSeconds = 30 * 60;

  // How many wrong PINs or card passwords of a card in a row lock the
  // card, as an issuer's PIN try counter does; wrong tries are forgotten
  // this long after the last of them, so a lock lasts this long.
  static constexpr int kCardWrongTries = 3;
  static constexpr double kCardLockSeconds = 24 * 60 * 60;
  // How many wrong card-not-present passwords of a card, whatever holder's
  // elements are stated with them, lock the card's card-not-present
  // payments (TryKind::CardNotPresentTotal), in the same window. Each
  // stater's own count locks him out after kCardWrongTries, but elements
  // cost nothing to make up, so this total is what bounds a stranger's
  // guesses of the six-digit password: ten a day, one chance in 100 000.
  // It is above kCardWrongTries so that one stater's lock leaves the card
  // to the others, and high enough that the cardholder's own slips (a
  // couple before the right one) rarely reach it.
  static constexpr int kCardNotPresentTotalTries = 10;

  // The counter's table: a row per kind and subject with wrong tries
  // lately.
  static void createTables(const Schema& schema);
  // The tables of wrong tries earlier versions kept move into the counter;
  // answers whether it holds card rows of an earlier version (kept by a
  // key of the state's own), which the counter reads while they count
  // (setOldCardTries).
  static bool moveEarlierTries(const Schema& schema);
  // Whether the counter holds such rows, as the state's opening found
  // (moveEarlierTries).
  void setOldCardTries(bool held) { oldCardTries_ = held; }

  // `keeper`: the server's clock and the keyed digests of secret subjects.
  TryBook(StateFiles& files, Keeper& keeper) : Book(files), keeper_(keeper) {}

  // The count that stands now:
  TryCount tries(TryKind kind, const std::string& subject) const;
  bool locked(TryKind kind, const std::string& subject) const {
    return tries(kind, subject).locked;
  }
  // Counts a wrong try now; answers the count then. Tries of the kind that
  // count no more are forgotten.
  TryCount countWrong(TryKind kind, const std::string& subject);
  // A right try: the subject's wrong tries are forgotten.
  void clearTries(TryKind kind, const std::string& subject);
  // Checks a try by whether it was `right`: refused uncounted while the
  // subject is locked, else cleared when right and counted when wrong
  // (Locked when that one locks it). Call it inside the request's
  // transaction.
  TryCheck checkTry(TryKind kind, const std::string& subject, bool right);

  // The same for the other books, inside their work on the open state
  // (its lock held): the subject's wrong tries that count at `at`, and its
  // count then.
  int liveTries(TryKind kind, const std::string& subject, double at) const;
  TryCount countIn(TryKind kind, const std::string& subject, double at) const;
  TryCount countWrongIn(TryKind kind, const std::string& subject, double at);
  void clearTriesIn(TryKind kind, const std::string& subject);

 private:
  // Earlier versions counted a card's wrong PINs and passwords in a table
  // of their own (card_tries); their rows are kept in the counter under
  // this kind while they count, and the key they were kept by under this
  // entry of the state's meta table (try_book.cpp).
  static constexpr const char* kOldCardKind = "cardBeforeChannels";
  static constexpr const char* kOldCardKeyEntry = "cardTriesKey";

  std::string keptTrySubject(TryKind kind, const std::string& subject) const;
  std::string oldCardSubject(TryKind kind, const std::string& subject) const;
  void forgetOldCardTries(double now);

  Keeper& keeper_;
  // Read and changed under the state's lock.
  bool oldCardTries_ = false;
};

}  // namespace payserver
