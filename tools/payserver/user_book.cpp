/*
 * Keeps the users table: rows are read into and written from a whole User, and login passwords and
 * session tokens are checked against what the rows hold. The field table kUserTextFields drives
 * the column list, the row's reading and writing, the JSON form and the fields putUser accepts, so
 * these stay in step. A login password is checked in two steps: comparePassword does the slow
 * comparison without holding the state, then checkPassword takes the state, counts the try and
 * gives the verdict. signIn makes the token that session later checks.
 */
#include "tools/payserver/user_book.h"

#include <utility>
#include <vector>

#include <openssl/crypto.h>

#include "platform/foundation/bytes.h"
#include "tools/payserver/passwords.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

void UserBook::createTables(const Schema& schema) {
  schema.exec(
      "CREATE TABLE IF NOT EXISTS users (mobileNo TEXT PRIMARY KEY, password TEXT, userName TEXT,"
      " realName TEXT, certType TEXT, certPid TEXT, email TEXT, userType TEXT, authenFlag TEXT,"
      " remark TEXT, vipCert TEXT, userIdentify TEXT, token TEXT, acctStatus TEXT,"
      " balance INTEGER NOT NULL DEFAULT 0, cashBalance INTEGER NOT NULL DEFAULT 0,"
      " referrerMobileNo TEXT);");
  // CREATE TABLE IF NOT EXISTS leaves a users table that is already there as it is, so one made
  // without this column gets it here.
  schema.addLaterColumn("users", "referrerMobileNo", "TEXT");
}


namespace {

constexpr int kUserTextFieldCount = static_cast<int>(std::size(kUserTextFields));

// "mobileNo, password, ..., balance, cashBalance"
const std::string& userColumns() {
  // Built once, with the two amounts after the text fields. readUserRow and writeUserRow go by
  // this order: with 15 text fields, balance is column 15 and cashBalance column 16, counted from
  // zero.
  static const std::string columns = [] {
    std::string out;
    for (const auto& field : kUserTextFields)
      out += std::string(out.empty() ? "" : ", ") + field.name;
    return out + ", balance, cashBalance";
  }();
  return columns;
}

std::string newToken() { return platform::bytes::hexEncode(platform::bytes::randomBytes(16)); }

bool readAmount(const platform::Value& v, std::int64_t* out) {
  if (v.is_number_integer()) {
    *out = v.get<std::int64_t>();
    return true;
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.find_first_not_of("-0123456789") != std::string::npos) return false;
    try {
      *out = std::stoll(s);
    } catch (...) {
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

platform::Value toJson(const User& user) {
  platform::Value v = platform::Value::object();
  // The password leaves the server in no form; the session only as it is
  // kept (a digest that works as no token; "" when signed out).
  for (const auto& field : kUserTextFields) {
    if (field.member != &User::passwordHash) v[field.name] = user.*field.member;
  }
  v["balance"] = user.balance;
  v["cashBalance"] = user.cashBalance;
  return v;
}

namespace {

User readUserRow(const Book::Query& q) {
  User user;
  for (int i = 0; i < kUserTextFieldCount; ++i) user.*kUserTextFields[i].member = q.textAt(i);
  user.balance = q.integerAt(kUserTextFieldCount);
  user.cashBalance = q.integerAt(kUserTextFieldCount + 1);
  return user;
}

// Where a member's identity number is sealed: his own row.
sealed_numbers::Place identityPlace(const std::string& mobileNo) { return {mobileNo, "users", "certPid"}; }

}  // namespace

std::string keptIdentityNumber(const Book& db, const std::string& mobileNo, const std::string& certPid) {
  // An empty number stays empty, and a sealed one is not sealed a second time, so a kept value may
  // pass through here again unchanged.
  if (certPid.empty() || sealed_numbers::isSealed(certPid)) return certPid;
  return sealed_numbers::sealed(db.stateFiles().key(), sealed_numbers::stateId(db), identityPlace(mobileNo), certPid);
}

std::string shownIdentityNumber(const Book& db, const std::string& mobileNo, const std::string& kept) {
  if (!sealed_numbers::isSealed(kept)) return kept;
  return sealed_numbers::opened(db.stateFiles().key(), sealed_numbers::stateId(db), identityPlace(mobileNo), kept)
      .value_or(std::string());
}

// Writes every column of the user (a new row or the whole existing one).
void writeUserRow(const Book& db, const User& user) {
  // REPLACE puts a whole new row in place of the one with the same mobileNo. A caller that changes
  // one field must therefore start from the user readUser gave, or the other columns are
  // overwritten with the defaults of User.
  static const std::string sql = [] {
    std::string marks;
    for (int i = 0; i < kUserTextFieldCount + 2; ++i) marks += i ? ", ?" : "?";
    return "INSERT OR REPLACE INTO users (" + userColumns() + ") VALUES (" + marks + ")";
  }();
  const std::string certPid = keptIdentityNumber(db, user.mobileNo, user.certPid);
  auto q = db.query(sql);
  for (const auto& field : kUserTextFields) q.text(field.member == &User::certPid ? certPid : user.*field.member);
  q.integer(user.balance).integer(user.cashBalance);
  q.step();
}

std::optional<User> readUser(const Book& db, const std::string& mobileNo) {
  static const std::string sql = "SELECT " + userColumns() + " FROM users WHERE mobileNo = ?";
  auto q = db.query(sql);
  q.text(mobileNo);
  if (!q.step()) return std::nullopt;
  User user = readUserRow(q);
  user.certPid = shownIdentityNumber(db, user.mobileNo, user.certPid);
  return user;
}

std::optional<User> UserBook::user(const std::string& mobileNo) const {
  PAYSERVER_BOOK;
  return readUser(db, mobileNo);
}

std::optional<User> UserBook::putUser(const platform::Value& fields, std::string* problem) {
  auto fail = [&](std::string why) -> std::optional<User> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  if (!fields.is_object()) return fail("user must be an object");
  const platform::Value* mobile = platform::member(fields, "mobileNo");
  if (!mobile || !mobile->is_string() || mobile->get_ref<const std::string&>().empty())
    return fail("user needs a mobileNo");
  std::string mobileNo = mobile->get<std::string>();

  PAYSERVER_BOOK;
  auto existing = readUser(db, mobileNo);
  bool created = !existing;
  // Changes are gathered in this copy and written once at the end, so a bad field found halfway
  // leaves the row as it was.
  User updated = existing.value_or(User{});
  updated.mobileNo = mobileNo;
  for (const auto& [key, value] : fields.items()) {
    if (key == "balance" || key == "cashBalance") {
      std::int64_t amount = 0;
      if (!readAmount(value, &amount)) return fail(key + " must be an integer number of fen");
      (key == "balance" ? updated.balance : updated.cashBalance) = amount;
      continue;
    }
    bool known = false;
    for (const auto& field : kUserTextFields) {
      if (key != field.name) continue;
      known = true;
      if (!value.is_string()) return fail(key + " must be text");
      // A password or token stands here in clear for the moment; both are replaced by their kept
      // forms below, before the row is written.
      updated.*field.member = value.get<std::string>();
    }
    if (!known) return fail("unknown user field " + key);
  }
  const platform::Value* password = platform::member(fields, "password");
  // The loop above has already refused a password that is not text, so get_ref cannot throw here.
  // An empty password leaves the account with none set.
  if (password) {
    const std::string& clear = password->get_ref<const std::string&>();
    updated.passwordHash = clear.empty() ? std::string() : hashPassword(clear);
    tries_.clearTriesIn(TryKind::Password, mobileNo);
  }
  // A session given (a token in clear) is kept as sessions are.
  if (const platform::Value* token = platform::member(fields, "token")) {
    const std::string& clear = token->get_ref<const std::string&>();
    updated.token = clear.empty() ? std::string() : keeper_.keptToken(clear);
  }
  if (created) {
    // Only a new user's cashBalance follows the balance: created with a balance of 5000 alone, he
    // has a cashBalance of 5000 too, while a later change of the balance alone to 8000 leaves
    // cashBalance at 5000.
    if (!platform::member(fields, "cashBalance")) updated.cashBalance = updated.balance;
    // Long enough to count as an identity for the shop pages.
    if (!platform::member(fields, "userIdentify"))
      updated.userIdentify = "UID" + platform::bytes::hexEncode(platform::bytes::randomBytes(8));
    if (!platform::member(fields, "userName")) updated.userName = mobileNo;
  }
  writeUserRow(db, updated);
  return updated;
}

namespace {

// The kept password of the number's account as a check reads it, and
// whether the number has an account. A number without one, or an account
// without a password, is checked against a kept form nobody's password
// matches, read and copied the same way: both paths do the same work, so
// that the time of an answer does not tell whether there is an account.
struct KeptPassword {
  bool account = false;
  std::string hash;
};

KeptPassword readKeptPassword(const Book& db, const std::string& mobileNo) {
  auto q = db.query("SELECT password FROM users WHERE mobileNo = ?");
  q.text(mobileNo);
  KeptPassword kept;
  kept.account = q.step();
  kept.hash = kept.account ? q.textAt(0) : std::string();
  if (kept.hash.empty()) kept.hash = std::string(standInPasswordHash());
  return kept;
}

bool matchesKeptPassword(const KeptPassword& kept, const std::string& password) {
  // Compared before the account is looked at: joined into one condition with kept.account first,
  // the slow comparison would be skipped for a number without an account, and the answer would
  // come sooner.
  const bool matches = passwordMatches(kept.hash, password);
  return kept.account && matches;
}

}  // namespace

PasswordComparison UserBook::comparePassword(const std::string& mobileNo,
                                             const std::string& password) const {
  PasswordComparison compared;
  compared.mobileNo = mobileNo;
  compared.password = password;
  KeptPassword kept;
  {
    PAYSERVER_BOOK;
    kept = readKeptPassword(db, mobileNo);
  }
  compared.account = kept.account;
  compared.matches = matchesKeptPassword(kept, password);
  compared.passwordHash = std::move(kept.hash);
  return compared;
}

PasswordCheck UserBook::checkPassword(const PasswordComparison& compared) {
  const double at = keeper_.now();
  const std::string& mobileNo = compared.mobileNo;
  PAYSERVER_BOOK;
  if (tries_.countIn(TryKind::Password, mobileNo, at).locked) return PasswordCheck::Locked;
  // The password may have changed since the comparison, so the row is read again. If it still
  // holds what was compared, the earlier result stands; otherwise the password is compared again
  // here, with the state held, so that an old password is not accepted after a change.
  const KeptPassword kept = readKeptPassword(db, mobileNo);
  const bool unchanged = kept.account == compared.account && kept.hash == compared.passwordHash;
  if (unchanged ? compared.matches : matchesKeptPassword(kept, compared.password)) {
    tries_.clearTriesIn(TryKind::Password, mobileNo);
    return PasswordCheck::Right;
  }
  // The try is counted first and the new count decides: with a limit of 5, the fourth wrong
  // password in a row answers Wrong and the fifth Locked.
  return tries_.countWrongIn(TryKind::Password, mobileNo, at).locked ? PasswordCheck::Locked
                                                                      : PasswordCheck::Wrong;
}

void UserBook::setKeptPassword(const std::string& mobileNo, const std::string& kept) {
  PAYSERVER_BOOK;
  auto q = db.query("UPDATE users SET password = ? WHERE mobileNo = ?");
  q.text(kept).text(mobileNo);
  q.step();
  tries_.clearTriesIn(TryKind::Password, mobileNo);
}

std::string UserBook::signIn(const std::string& mobileNo) {
  std::string token = newToken();
  const std::string kept = keeper_.keptToken(token);
  PAYSERVER_BOOK;
  auto q = db.query("UPDATE users SET token = ? WHERE mobileNo = ?");
  q.text(kept).text(mobileNo);
  q.step();
  // The update changes no row for a number without an account, so reading the user tells whether a
  // session was made; if not, the answer is an empty string.
  return readUser(db, mobileNo) ? token : std::string();
}

std::optional<User> UserBook::session(const std::string& phone, const std::string& token) const {
  // A signed-out user's row holds an empty token, so an empty one given is refused before anything
  // is looked up.
  if (token.empty()) return std::nullopt;
  const std::string kept = keeper_.keptToken(token);
  // The user found is a copy, compared after user() has given the state back. The sizes are
  // checked first because CRYPTO_memcmp reads kept.size() bytes from both sides, which the empty
  // token of a signed-out user does not have.
  auto found = user(phone);
  // Compared in time that does not tell where they differ.
  if (!found || found->token.size() != kept.size() ||
      CRYPTO_memcmp(found->token.data(), kept.data(), kept.size()) != 0)
    return std::nullopt;
  return found;
}

void UserBook::endOtherSessions(const std::string& mobileNo, const std::string& kept) {
  PAYSERVER_BOOK;
  // A user has one session at a time: it ends unless it is the one kept.
  auto q = db.query("UPDATE users SET token = '' WHERE mobileNo = ? AND (? = '' OR token <> ?)");
  // The kept form is bound twice: when empty, it makes the first test true and the session ends
  // whatever its token; otherwise the token is emptied only where it differs.
  q.text(mobileNo).text(kept).text(kept);
  q.step();
}

// ---- Secrets earlier versions kept in clear ----

// The file is rewritten without them.
void UserBook::hashClearPasswords(const Schema& schema) {
  std::vector<std::pair<std::string, std::string>> clear;
  {
    // The rows are collected first and changed afterwards, so the table is not updated while this
    // query is still walking through it.
    auto q = schema.query("SELECT mobileNo, password FROM users WHERE password IS NOT NULL AND password <> ''");
    while (q.step()) {
      std::string password = q.textAt(1);
      // Passwords already hashed are left out, so running this again finds nothing to do.
      if (!isPasswordHash(password)) clear.emplace_back(q.textAt(0), std::move(password));
    }
  }
  if (clear.empty()) return;
  schema.inOneTransaction(
      [&] {
        for (const auto& [mobileNo, password] : clear) {
          auto q = schema.query("UPDATE users SET password = ? WHERE mobileNo = ?");
          q.text(hashPassword(password)).text(mobileNo);
          q.step();
        }
      },
      true);
}

// The file is rewritten without them.
void UserBook::hashClearTokens(const Schema& schema, const Keeper& keeper) {
  std::vector<std::pair<std::string, std::string>> clear;
  {
    auto q = schema.query("SELECT mobileNo, token FROM users WHERE token IS NOT NULL AND token <> ''");
    while (q.step()) {
      std::string token = q.textAt(1);
      if (!Keeper::isKeptDigest(token)) clear.emplace_back(q.textAt(0), std::move(token));
    }
  }
  if (clear.empty()) return;
  schema.inOneTransaction(
      [&] {
        for (const auto& [mobileNo, token] : clear) {
          auto q = schema.query("UPDATE users SET token = ? WHERE mobileNo = ?");
          // session() compares the kept form of the token it is given, so the token the member
          // holds still matches the row after this change. That needs a keeper here that makes the
          // same kept form as the one sessions are checked with.
          q.text(keeper.keptToken(token)).text(mobileNo);
          q.step();
        }
      },
      true);
}

}  // namespace payserver
