// The signed-in user's session: one dictionary in the user defaults, the
// last account, the address-book count, and the texts and colours of the
// verification states. The one instance holds the callbacks that wait for
// a refresh or a sign-in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value_fwd.h"
#include "server/models/user_bound_requests.h"
#include "server/py_conn_request_target.h"

namespace ui {
struct Color;
}

class ModelUserInfo : public PyConnRequestTarget,
                      public std::enable_shared_from_this<ModelUserInfo> {
 public:
  using SessionCallback = std::function<void(const platform::Value& session)>;
  // Total available and usable balance, in fen.
  using MoneyCallback = std::function<void(std::int64_t total, std::int64_t usable)>;

  // Posted (on the signing-in thread) once a new session is stored.
  static constexpr const char* kUserDidSignInNotification = "ModelUserInfoUserDidSignIn";

  // ---- The session store (class operations over the user defaults) ----

  // Stores the answer's mobileNo as the last account and a new session of
  // the nine sign-in keys. The balance figures of another account are
  // forgotten.
  static void userDidLogin(const platform::Value& answer);
  // Signed in: the stored session has more than 2 entries.
  static bool userDidLogin();
  static std::optional<std::string> valueOfUserInfoDicForKey(const std::string& key);
  static void setValueOfUserInfo(const std::string& value, const std::string& key);
  // The stored session (an empty dictionary when there is none).
  static platform::Value getUserInfoDic();
  static void setUserInfoDic(const platform::Value& session);
  // Adds every entry of `entries` to the stored session in one locked step.
  static void mergeUserInfo(const platform::Value& entries);
  // Signs out: an empty session, and the balance figures are forgotten
  // (they were the user's who left). The last account and the pending
  // callbacks stay.
  static void ClearUserInfoDic();
  // Runs the callback at once with the session when it holds a userIdentify
  // longer than 8 characters (and at least 3 entries).
  static void oldUserInfo(const SessionCallback& callback);
  static std::string lastLoginAccount();
  static void setLastLoginAccount(const std::string& account);
  static void setContacts(std::int64_t count);
  static std::int64_t contacts();

  static std::string authText();
  static ui::Color authTextColor();
  static std::string seniorAuthText();
  static ui::Color seniorAuthTextColor();
  // The colour of the user's name by the session's `viplevel`: 0 grey,
  // 1 green, 2 blue, 3 purple, 4 orange, 5 the theme red; black for any
  // other value (none, another number, not a number).
  static ui::Color nameColor();

  // Whether the user has already used this version of the application: a
  // boolean user default under the application's short version string.
  static bool userOldin();
  // Marks this version as used.
  static void setUserOld();

  // ---- The instance: pending callbacks of the refresh and sign-in wait ----

  static std::shared_ptr<ModelUserInfo> shareModelUserInfo();

  // Refreshes the user information ("UserInfoQuery") and merges it into
  // the session. The callback runs at once when the stored session already
  // holds an identity, and once more with the merged session after a good
  // answer (the answer, whatever it is, ends the wait). Callable from any
  // thread; the callback always runs on the main thread.
  static void newUserInfo(SessionCallback callback);
  // Refreshes the balance ("TivoxAcctEnquiry"). The callback runs at once
  // with the last figures (0, 0 before the first answer), and again with
  // the answer's figures, or (0, 0) when the query is refused; an
  // unreadable answer leaves it waiting. On the main thread.
  static void newAccountMoney(MoneyCallback callback);

  // The figures of the last balance answer, in fen.
  std::int64_t availableAmount() const;  // usable (cashAvailableAmt)
  std::int64_t totleAmount() const;      // total available (availableAmt)

  // The answers of the two refresh requests, on the main thread.
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // Runs the callback with the session when signed in, else presents
  // sign-in and runs it after the next sign-in (or its closing). On the
  // main thread.
  static void checkLoginStatus(SessionCallback callback);
  // Called by the sign-in screen: runs the waiting sign-in callback, if
  // any, on the main thread with the stored session, and forgets it.
  void hadLogin();

 private:
  // Back to no figures (0, 0), as before the first answer.
  void forgetAccountMoney();
  void userInfoAnswered(const platform::Value& answer);
  void accountMoneyAnswered(const platform::Value& answer);

  mutable std::mutex mutex_;  // guards the figures and the pending callbacks
  std::int64_t availableAmount_ = 0;
  std::int64_t totleAmount_ = 0;
  SessionCallback newUserInfo_;
  MoneyCallback newAccountMoney_;
  SessionCallback userHadLogin_;
  // The queries with the user each was sent for: the answer to one sent
  // before a sign-out is not the next user's.
  UserBoundRequests queries_;
};
