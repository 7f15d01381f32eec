#include "tools/payserver/try_book.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace payserver {

void TryBook::createTables(const Schema& schema) {
  schema.exec(
      "CREATE TABLE IF NOT EXISTS tries (kind TEXT NOT NULL, subject TEXT NOT NULL,"
      " tries INTEGER NOT NULL, lastWrongAt REAL NOT NULL, PRIMARY KEY (kind, subject));"
      "CREATE INDEX IF NOT EXISTS tries_by_time ON tries (kind, lastWrongAt);");
}


// ---- Wrong tries ----

// Earlier versions counted a card's wrong PINs and passwords in a table of
// their own (card_tries), one row per card whichever action checked them,
// by HMAC-SHA256 of the card's number (a prepaid card's with "prepaid "
// before it) under a key kept in the state itself (meta.cardTriesKey). Such
// a row cannot be keyed anew without the number: it is moved into the one
// counter as it is, under the kind kOldCardKind, and read beside the card's
// row at the reader (which, like it, stops the card everywhere) until it is
// forgotten: a right PIN or the next wrong one folds it into the card's
// row, or it expires (a card's tries count a day at most). The key is
// deleted from the state once no such row is left.

namespace {

// HMAC-SHA256 of `message` under `key`, as hex.
std::string hmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length))
    throw std::runtime_error("cannot make a keyed digest");
  return platform::bytes::hexEncode(platform::bytes::ByteView(mac, length));
}

// The row's wrong tries that count at `now` under a window.
int liveRowTries(const Book& db, std::string_view kind, const std::string& kept, double window,
                 double now) {
  auto q = db.query("SELECT tries, lastWrongAt FROM tries WHERE kind = ? AND subject = ?");
  q.text(std::string(kind)).text(kept);
  if (!q.step() || now >= q.realAt(1) + window) return 0;
  return static_cast<int>(q.integerAt(0));
}

void deleteRow(const Book& db, std::string_view kind, const std::string& kept) {
  auto q = db.query("DELETE FROM tries WHERE kind = ? AND subject = ?");
  q.text(std::string(kind)).text(kept);
  q.step();
}

}  // namespace

// The old row's subject of what the kind counts, when the kind counted in
// the old table (the card at the reader, a prepaid card) and the old key is
// still kept; empty otherwise.
std::string TryBook::oldCardSubject(TryKind kind, const std::string& subject) const {
  const Book& db = *this;
  if (!oldCardTries_ || (kind != TryKind::CardAtReader && kind != TryKind::PrepaidCard)) return {};
  auto q = db.query("SELECT value FROM meta WHERE key = ?");
  q.text(kOldCardKeyEntry);
  const auto key = q.step() ? platform::bytes::hexDecode(q.textAt(0)) : std::nullopt;
  if (!key || key->size() != 32) return {};
  const std::string text = kind == TryKind::PrepaidCard ? "prepaid " + subject : subject;
  return hmacSha256Hex(std::string_view(reinterpret_cast<const char*>(key->data()), key->size()),
                       text);
}

// Forgets the old card rows that no longer count at `now`, and the old key
// once none is left: a right PIN, a wrong one or the passing day ends each.
void TryBook::forgetOldCardTries(double now) {
  const Book& db = *this;
  if (!oldCardTries_) return;
  {
    auto q = db.query("DELETE FROM tries WHERE kind = ? AND lastWrongAt <= ?");
    q.text(kOldCardKind).real(now - kCardLockSeconds);
    q.step();
  }
  auto q = db.query("SELECT 1 FROM tries WHERE kind = ? LIMIT 1");
  q.text(kOldCardKind);
  if (q.step()) return;
  auto gone = db.query("DELETE FROM meta WHERE key = ?");
  gone.text(kOldCardKeyEntry);
  gone.step();
  oldCardTries_ = false;
}

std::string TryBook::keptTrySubject(TryKind kind, const std::string& subject) const {
  const TryRule& rule = tryRule(kind);
  return rule.secretSubject
             ? keeper_.keyedDigest(std::string("tries ") + std::string(rule.name), subject)
             : subject;
}

int TryBook::liveTries(TryKind kind, const std::string& subject, double at) const {
  const Book& db = *this;
  const TryRule& rule = tryRule(kind);
  int live = liveRowTries(db, rule.name, keptTrySubject(kind, subject), rule.seconds, at);
  if (const std::string old = oldCardSubject(kind, subject); !old.empty())
    live += liveRowTries(db, kOldCardKind, old, kCardLockSeconds, at);
  return live;
}

TryCount TryBook::countWrongIn(TryKind kind, const std::string& subject, double at) {
  const Book& db = *this;
  const TryRule& rule = tryRule(kind);
  const int wrong = liveTries(kind, subject, at) + 1;
  if (const std::string old = oldCardSubject(kind, subject); !old.empty())
    deleteRow(db, kOldCardKind, old);
  // Tries of the kind that count no more are forgotten with this one's
  // count (numbers without an account among them).
  {
    auto q = db.query("DELETE FROM tries WHERE kind = ? AND lastWrongAt <= ?");
    q.text(std::string(rule.name)).real(at - rule.seconds);
    q.step();
  }
  forgetOldCardTries(at);
  auto q = db.query(
      "INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt) VALUES (?, ?, ?, ?)");
  q.text(std::string(rule.name)).text(keptTrySubject(kind, subject)).integer(wrong).real(at);
  q.step();
  return {wrong, wrong >= rule.limit};
}

void TryBook::clearTriesIn(TryKind kind, const std::string& subject) {
  const Book& db = *this;
  if (const std::string old = oldCardSubject(kind, subject); !old.empty())
    deleteRow(db, kOldCardKind, old);
  deleteRow(db, tryRule(kind).name, keptTrySubject(kind, subject));
}

TryCount TryBook::countIn(TryKind kind, const std::string& subject, double at) const {
  const int wrong = liveTries(kind, subject, at);
  return {wrong, wrong >= tryRule(kind).limit};
}

TryCount TryBook::tries(TryKind kind, const std::string& subject) const {
  const double at = keeper_.now();
  PAYSERVER_BOOK;
  return countIn(kind, subject, at);
}

TryCount TryBook::countWrong(TryKind kind, const std::string& subject) {
  const double at = keeper_.now();
  PAYSERVER_BOOK;
  return countWrongIn(kind, subject, at);
}

void TryBook::clearTries(TryKind kind, const std::string& subject) {
  PAYSERVER_BOOK;
  clearTriesIn(kind, subject);
}

TryCheck TryBook::checkTry(TryKind kind, const std::string& subject, bool right) {
  const double at = keeper_.now();
  PAYSERVER_BOOK;
  if (countIn(kind, subject, at).locked) return TryCheck::Locked;
  if (right) {
    clearTriesIn(kind, subject);
    return TryCheck::Right;
  }
  return countWrongIn(kind, subject, at).locked ? TryCheck::Locked : TryCheck::Wrong;
}

// ---- Wrong tries of earlier versions ----

bool TryBook::moveEarlierTries(const Schema& schema) {
  // A number's password and codes: each row moves as it is.
  if (schema.hasTable("wrong_tries")) {
    schema.inOneTransaction(
        [&] {
          schema.exec(
              "INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
              " SELECT 'password', mobileNo, tries, lastWrongAt FROM wrong_tries WHERE secret = 'password';"
              "INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
              " SELECT 'mobileMac', mobileNo || ' ' || substr(secret, 11), tries, lastWrongAt FROM wrong_tries"
              " WHERE secret LIKE 'mobileMac %';"
              "DROP TABLE wrong_tries;");
        },
        false);
  }
  // A card's (see kOldCardKind): moved as they are, the key kept while
  // they count.
  if (schema.hasTable("card_tries")) {
    schema.inOneTransaction(
        [&] {
          auto q = schema.query("INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
                                " SELECT ?, card, tries, lastWrongAt FROM card_tries");
          q.text(kOldCardKind);
          q.step();
          schema.exec("DROP TABLE card_tries;");
        },
        false);
  }
  // While old rows are left they are read, and forgotten as they end (by
  // the server's clock, which is not known yet); without any, the key goes
  // now, and the log is emptied so that it is gone from the files.
  {
    auto q = schema.query("SELECT 1 FROM tries WHERE kind = ? LIMIT 1");
    q.text(kOldCardKind);
    if (q.step()) return true;
  }
  bool key = false;
  {
    auto q = schema.query("SELECT 1 FROM meta WHERE key = ?");
    q.text(kOldCardKeyEntry);
    key = q.step();
  }
  if (!key) return false;
  schema.inOneTransaction(
      [&] {
        auto q = schema.query("DELETE FROM meta WHERE key = ?");
        q.text(kOldCardKeyEntry);
        q.step();
      },
      true);
  return false;
}

}  // namespace payserver
