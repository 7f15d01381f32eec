// The book of users and their sessions: the accounts with their kept
// passwords, balances and the one live session of each. Safe to call from
// the request threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/book.h"
#include "tools/payserver/try_book.h"

namespace payserver {

struct User {
  std::string mobileNo;
  std::string passwordHash;  // the login password as kept (passwords.h); empty: none set
  std::string userName;
  std::string realName;
  std::string certType;
  std::string certPid;
  std::string email;
  std::string userType = "0";
  std::string authenFlag = "0";
  std::string remark;
  std::string vipCert = "0";
  std::string userIdentify;
  std::string acctStatus = "0";  // "0" in order, "1" frozen by the operator
  std::int64_t balance = 0;      // fen: the total available balance
  std::int64_t cashBalance = 0;  // fen: the part that may be withdrawn
  std::string token;  // the live session as kept (Model::keptToken); empty when signed out
  std::string referrerMobileNo;  // who recommended the user at registration; may be empty
};

// A login password compared with the kept password of a number's account,
// before the request takes the state: a comparison costs about a
// millisecond, which the requests waiting for the state should not wait
// for (see UserBook::comparePassword).
struct PasswordComparison {
  std::string mobileNo;
  std::string password;      // the password compared
  bool account = false;      // the number has an account
  std::string passwordHash;  // the account's kept password it was compared with
  bool matches = false;
};

// How a login password compares with the account's: Locked after too many
// wrong tries, whatever the password (see UserBook::checkPassword).
enum class PasswordCheck { Right, Wrong, Locked };

// The text fields of a user by their names on the wire (and in the
// database, in this order).
struct UserTextField {
  const char* name;
  std::string User::*member;
};
inline constexpr UserTextField kUserTextFields[] = {
    {"mobileNo", &User::mobileNo},
    {"password", &User::passwordHash},
    {"userName", &User::userName},
    {"realName", &User::realName},
    {"certType", &User::certType},
    {"certPid", &User::certPid},
    {"email", &User::email},
    {"userType", &User::userType},
    {"authenFlag", &User::authenFlag},
    {"remark", &User::remark},
    {"vipCert", &User::vipCert},
    {"userIdentify", &User::userIdentify},
    {"token", &User::token},
    {"acctStatus", &User::acctStatus},
    {"referrerMobileNo", &User::referrerMobileNo},
};

// A user's row, read or written whole by a book of the state (the users'
// own, or the orders' and the conversion's).
// The member's identity number (User::certPid) is kept sealed in his row
// (sealed_numbers.h): readUser opens it ("" when it no longer opens: the
// member registers it again), writeUserRow seals it.
std::optional<User> readUser(const Book& db, const std::string& mobileNo);
void writeUserRow(const Book& db, const User& user);
// The identity number as the member's row keeps it, and as it is shown to
// him again.
std::string keptIdentityNumber(const Book& db, const std::string& mobileNo, const std::string& certPid);
std::string shownIdentityNumber(const Book& db, const std::string& mobileNo, const std::string& kept);

class UserBook : protected Book {
 public:
  // The users' table (a column added since: referrerMobileNo).
  static void createTables(const Schema& schema);
  // Earlier versions kept the login passwords in clear: they are hashed.
  static void hashClearPasswords(const Schema& schema);
  // Earlier versions kept the session tokens in clear: each is replaced by
  // its kept form (keeper.keptToken, one way), and the session goes on
  // with the token the member holds.
  static void hashClearTokens(const Schema& schema, const Keeper& keeper);

  // `tries`: the counter this book counts its wrong tries in.
  UserBook(StateFiles& files, Keeper& keeper, TryBook& tries)
      : Book(files), keeper_(keeper), tries_(tries) {}

  std::optional<User> user(const std::string& mobileNo) const;
  // Adds or changes a user from a JSON object with `mobileNo` and any of
  // the user's fields; answers the stored user, or nothing with a reason.
  // A `password` is given in clear and kept hashed; a new password starts
  // without wrong tries.
  std::optional<User> putUser(const platform::Value& fields, std::string* problem);
  // Compares a login password with the kept password of the number's
  // account; a number without an account costs as long and matches
  // nothing, so that the time of an answer does not tell whether there is
  // one. Takes the state only to read the account.
  PasswordComparison comparePassword(const std::string& mobileNo,
                                     const std::string& password) const;
  // Checks a login password of the number by its comparison, counting the
  // wrong ones: a right one clears the count, the kPasswordWrongTries-th
  // wrong one in a row locks the password for kWrongTriesSeconds, and while
  // it is locked every password is refused uncounted. A number without an
  // account is counted and locked alike. A comparison made before the
  // account's password changed is made anew.
  PasswordCheck checkPassword(const PasswordComparison& compared);
  // Sets the login password of the number's account to its kept form
  // (hashPassword, made before the state is taken: it costs about a
  // millisecond); it starts without wrong tries.
  void setKeptPassword(const std::string& mobileNo, const std::string& kept);
  // A new session token for the user (128 random bits, as hex), replacing
  // the previous one. The state keeps only its keyed digest (keptToken): a
  // copy of the state holds no token that works.
  std::string signIn(const std::string& mobileNo);
  // The user whose live session this is (the token compared by its kept
  // form, in time that does not tell where they differ).
  std::optional<User> session(const std::string& phone, const std::string& token) const;
  // Ends the user's sessions but the one kept as `kept` (User::token, the
  // kept form; none when it is empty): whoever signed in elsewhere signs
  // in again.
  void endOtherSessions(const std::string& mobileNo, const std::string& kept);

 private:
  Keeper& keeper_;
  TryBook& tries_;
};

// The user as the operator's control interface shows it.
platform::Value toJson(const User& user);

}  // namespace payserver
