/*
 * Keeps the signed-in user's session as one dictionary in the user defaults and refreshes it, and
 * the balance, from the server. Static methods read and rewrite the dictionary under a class-wide
 * mutex, while the shared instance guards the balance figures and waiting callbacks with its own
 * mutex_. A refresh parks its callback, reports what is already known, then sends a query whose
 * answer returns through requestFinished and is routed by its "application" value. Waiting
 * callbacks are taken out under the lock but run after it is released, so they may call back into
 * this class.
 */
#include "server/models/model_user_info.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "server/py_conn.h"
#include "server/shell_services.h"

using platform::Value;

namespace {

constexpr const char* kSessionKey = "UserInfoDic";
constexpr const char* kAccountKey = "account__";
constexpr const char* kContactsKey = "contacts__";

// The class-wide lock: every access to the session, the last account and
// the contacts count, and every read-modify-write of the session as one step.
std::mutex& userInfoLock() {
  static auto* m = new std::mutex();
  return *m;
}

// The caller must hold userInfoLock(); the mutex is not recursive, so locking again in here would
// hang. A missing or non-dictionary value reads as an empty session, which lets callers index the
// result without a check.
Value readSessionLocked() {
  Value v = platform::UserDefaults::standard()->objectForKey(kSessionKey);
  return v.is_object() ? v : Value::object();
}

// Also needs userInfoLock() held. The whole dictionary is replaced, so a partial change must start
// from readSessionLocked() under the same lock or it loses entries written in between.
void writeSessionLocked(const Value& session) {
  auto defaults = platform::UserDefaults::standard();
  defaults->setObject(kSessionKey, session);
  defaults->synchronize();
}

// Callbacks of the model run on the main thread: at once when already
// there, else posted to it.
void onMain(std::function<void()> work) {
  // On the main thread the work finishes before the caller continues, so no lock that a callback
  // might need may be held when calling this.
  if (platform::RunLoop::isMainThread()) work();
  else platform::performOnMain(std::move(work));
}

void showNotice(const std::string& text) {
  if (auto show = shellServices().showHUDmessage) show(text);
}

// The platform's standard colours.
ui::Color red() { return ui::Color::rgba(1, 0, 0); }
ui::Color yellow() { return ui::Color::rgba(1, 1, 0); }
ui::Color green() { return ui::Color::rgba(0, 1, 0); }

}  // namespace

// Replaces the session instead of merging into it, so entries outside the nine keys, such as
// userIdentify or viplevel, are gone until something adds them again.
void ModelUserInfo::userDidLogin(const Value& answer) {
  static const char* kSignInKeys[] = {"authenFlag", "certPid",  "certType", "email", "mobileNo",
                                      "realName",   "userName", "userType", "token"};
  Value session = Value::object();
  for (const char* key : kSignInKeys) {
    // A key missing from the answer is stored as the empty text, so a
    // fresh session always has its nine entries.
    session[key] = platform::stringOf(answer, key);
  }
  const std::string mobileNo = platform::stringOf(answer, "mobileNo");
  bool anotherUser = false;
  {
    std::lock_guard lock(userInfoLock());
    auto defaults = platform::UserDefaults::standard();
    // The old account has to be read before the next line overwrites it. With none stored the
    // comparison is against the empty text, so a first sign-in with a number also counts as
    // another user.
    anotherUser = defaults->stringForKey(kAccountKey).value_or("") != mobileNo;
    defaults->setString(kAccountKey, mobileNo);
    writeSessionLocked(session);
  }
  // Runs after the block above has released the class-wide lock, so that lock and mutex_ are not
  // nested. Signing in again with the same number keeps the figures.
  if (anotherUser) shareModelUserInfo()->forgetAccountMoney();
  platform::NotificationCenter::defaultCenter()->post(kUserDidSignInNotification);
}

// A sign-in stores nine entries and signing out leaves none. One or two values put into an empty
// session by setValueOfUserInfo do not count as signed in, but a third distinct key would.
bool ModelUserInfo::userDidLogin() {
  std::lock_guard lock(userInfoLock());
  return readSessionLocked().size() > 2;
}

std::optional<std::string> ModelUserInfo::valueOfUserInfoDicForKey(const std::string& key) {
  std::lock_guard lock(userInfoLock());
  Value session = readSessionLocked();
  const Value* v = platform::member(session, key);
  // A stored null counts as missing. A sign-in key the server left out was stored as empty text,
  // so it comes back as "" and not as nothing.
  if (!v || v->is_null()) return std::nullopt;
  return platform::asString(*v);
}

void ModelUserInfo::setValueOfUserInfo(const std::string& value, const std::string& key) {
  std::lock_guard lock(userInfoLock());
  Value session = readSessionLocked();
  session[key] = value;
  writeSessionLocked(session);
}

Value ModelUserInfo::getUserInfoDic() {
  std::lock_guard lock(userInfoLock());
  return readSessionLocked();
}

void ModelUserInfo::setUserInfoDic(const Value& session) {
  std::lock_guard lock(userInfoLock());
  // Passing something other than a dictionary stores an empty session, which userDidLogin() then
  // reports as signed out.
  writeSessionLocked(session.is_object() ? session : Value::object());
}

void ModelUserInfo::mergeUserInfo(const Value& entries) {
  if (!entries.is_object()) return;
  std::lock_guard lock(userInfoLock());
  Value session = readSessionLocked();
  // Entries with the same key are overwritten and all others stay, so a refresh keeps the token
  // unless it brings its own.
  for (const auto& [key, value] : entries.items()) session[key] = value;
  writeSessionLocked(session);
}

void ModelUserInfo::ClearUserInfoDic() {
  setUserInfoDic(Value::object());
  shareModelUserInfo()->forgetAccountMoney();
}

void ModelUserInfo::oldUserInfo(const SessionCallback& callback) {
  Value session = getUserInfoDic();
  if (session.size() < 3) return;
  // A length of 8 is turned away and 9 passes. A session fresh from sign-in has no userIdentify,
  // so its callback is not run here until a refresh has merged one.
  if (platform::text::utf16Length(platform::stringOf(session, "userIdentify")) <= 8) return;
  if (callback) callback(session);
}

std::string ModelUserInfo::lastLoginAccount() {
  std::lock_guard lock(userInfoLock());
  Value v = platform::UserDefaults::standard()->objectForKey(kAccountKey);
  return v.is_string() ? v.get<std::string>() : std::string();
}

void ModelUserInfo::setLastLoginAccount(const std::string& account) {
  std::lock_guard lock(userInfoLock());
  auto defaults = platform::UserDefaults::standard();
  defaults->setString(kAccountKey, account);
  defaults->synchronize();
}

void ModelUserInfo::setContacts(std::int64_t count) {
  std::lock_guard lock(userInfoLock());
  auto defaults = platform::UserDefaults::standard();
  defaults->setInteger(kContactsKey, count);
  defaults->synchronize();
}

std::int64_t ModelUserInfo::contacts() {
  std::lock_guard lock(userInfoLock());
  return platform::UserDefaults::standard()->integerForKey(kContactsKey);
}

// A missing flag reads as 0 and falls to the default text. Only state 4 uses the remark: "abc"
// gives "驳回:abc".
std::string ModelUserInfo::authText() {
  Value session = getUserInfoDic();
  switch (platform::intOf(session, "authenFlag", 0)) {
    case 2: return "待审核";
    case 3: return "已认证";
    case 4: return platform::format("驳回:%@", platform::stringOf(session, "remark"));
    default: return "未认证";
  }
}

// State 4, a rejection, has no case of its own and shares red with the unverified state.
ui::Color ModelUserInfo::authTextColor() {
  switch (platform::intOf(getUserInfoDic(), "authenFlag", 0)) {
    case 2: return yellow();
    case 3: return green();
    default: return red();
  }
}

// vipCert counts differently from authenFlag: 2 means verified here, but still pending in
// authText(). The two switches cannot share a mapping.
std::string ModelUserInfo::seniorAuthText() {
  switch (platform::intOf(getUserInfoDic(), "vipCert", 0)) {
    case 1: return "认证中";
    case 2: return "已认证";
    default: return "未认证";
  }
}

ui::Color ModelUserInfo::seniorAuthTextColor() {
  switch (platform::intOf(getUserInfoDic(), "vipCert", 0)) {
    case 1: return yellow();
    case 2: return green();
    default: return red();
  }
}

ui::Color ModelUserInfo::nameColor() {
  static const ui::Color kLevelColors[] = {
      ui::Color::rgb255(102, 102, 102), ui::Color::rgb255(0, 153, 0),  ui::Color::rgb255(0, 102, 204),
      ui::Color::rgb255(153, 51, 204),  ui::Color::rgb255(255, 153, 0), ui::Color::rgb255(230, 66, 57),
  };
  std::string level = platform::text::trim(platform::stringOf(getUserInfoDic(), "viplevel"));
  // This test keeps the index below within the six colours: " 3 " is trimmed and picks index 3,
  // while "", "6" and "10" turn black.
  if (level.size() != 1 || level[0] < '0' || level[0] > '5') return ui::Color::blackColor();
  return kLevelColors[level[0] - '0'];
}

bool ModelUserInfo::userOldin() {
  std::lock_guard lock(userInfoLock());
  // The version string itself is the key, so a mark set under one version says nothing about the
  // next.
  return platform::UserDefaults::standard()->boolForKey(platform::Bundle::main()->shortVersion());
}

void ModelUserInfo::setUserOld() {
  std::lock_guard lock(userInfoLock());
  auto defaults = platform::UserDefaults::standard();
  defaults->setBool(platform::Bundle::main()->shortVersion(), true);
  defaults->synchronize();
}

std::shared_ptr<ModelUserInfo> ModelUserInfo::shareModelUserInfo() {
  static platform::Singleton<ModelUserInfo> s;
  return s.get([] { return std::make_shared<ModelUserInfo>(); });
}

void ModelUserInfo::newUserInfo(SessionCallback callback) {
  auto self = shareModelUserInfo();
  {
    std::lock_guard lock(self->mutex_);
    // There is one slot, so a second call before the answer replaces the first callback, which
    // then hears no answer.
    self->newUserInfo_ = callback;
  }
  // The session is read and the callback run on the main thread, also for
  // callers on a background thread.
  onMain([callback] { oldUserInfo(callback); });
  // The number read here goes both into the query and to queries_, which requestFinished later
  // asks whether the answer still belongs to the signed-in user.
  const std::string mobileNo = valueOfUserInfoDicForKey("mobileNo").value_or("");
  Value params = {{"application", "UserInfoQuery"}, {"mobileNo", mobileNo}, {"obj_loading", "查询中,请稍等..."}};
  self->queries_.send(mobileNo, [&] { return PyConn::AsyncRequest(self, PyConn::baseUrl(), params); });
}

void ModelUserInfo::newAccountMoney(MoneyCallback callback) {
  auto self = shareModelUserInfo();
  std::int64_t total = 0, usable = 0;
  {
    std::lock_guard lock(self->mutex_);
    self->newAccountMoney_ = callback;
    // Both figures are copied under one lock, so the pair passed to the callback comes from the
    // same answer.
    total = self->totleAmount_;
    usable = self->availableAmount_;
  }
  if (callback) onMain([callback, total, usable] { callback(total, usable); });
  const std::string mobileNo = valueOfUserInfoDicForKey("mobileNo").value_or("");
  Value params = {{"application", "TivoxAcctEnquiry"},
                  {"mobileNo", mobileNo},
                  {"acctType", "00"},
                  {"obj_loading", "查询中,请稍等"}};
  self->queries_.send(mobileNo, [&] { return PyConn::AsyncRequest(self, PyConn::baseUrl(), params); });
}

void ModelUserInfo::forgetAccountMoney() {
  std::lock_guard lock(mutex_);
  availableAmount_ = 0;
  totleAmount_ = 0;
}

std::int64_t ModelUserInfo::availableAmount() const {
  std::lock_guard lock(mutex_);
  return availableAmount_;
}

std::int64_t ModelUserInfo::totleAmount() const {
  std::lock_guard lock(mutex_);
  return totleAmount_;
}

void ModelUserInfo::requestFinished(const std::shared_ptr<net::Request>& request) {
  // Done before any early return, so a dropped or unreadable answer also takes the loading message
  // down.
  if (auto stop = shellServices().stopHUDmessage) stop();
  // The answer about someone who has signed out since is neither kept nor
  // told: the callbacks wait for the current user's own answers.
  if (!queries_.isForSignedInUser(request)) return;
  auto answer = PyConn::parseRequest(request);
  if (!answer) {
    // Unreadable: the information callback is forgotten; the balance
    // callback keeps waiting.
    std::lock_guard lock(mutex_);
    newUserInfo_ = nullptr;
    return;
  }
  std::string action = platform::stringOf(*answer, "application");
  if (action == "UserInfoQuery") userInfoAnswered(*answer);
  else if (action == "TivoxAcctEnquiry") accountMoneyAnswered(*answer);
}

void ModelUserInfo::userInfoAnswered(const Value& answer) {
  // The waiting callback hears this answer once.
  SessionCallback callback;
  {
    std::lock_guard lock(mutex_);
    callback = std::move(newUserInfo_);
    // A moved-from std::function is left in an unspecified state, so the slot is emptied
    // explicitly.
    newUserInfo_ = nullptr;
  }
  if (platform::stringOf(answer, "respCode") != "0000") {
    showNotice(platform::stringOf(answer, "respDesc"));
    return;
  }
  const Value* result = platform::member(answer, "result");
  // Both codes must be "0000". With respCode "0000" and resultCode "0001" the result's message is
  // shown and the session stays as it was; the callback has already been taken out and is not
  // told.
  if (!result || platform::stringOf(*result, "resultCode") != "0000") {
    showNotice(result ? platform::stringOf(*result, "message") : std::string());
    return;
  }
  // Merging comes before the callback because oldUserInfo reads the session from the store again,
  // and a userIdentify arriving in this bean may be what lets it pass the length test.
  if (const Value* bean = platform::member(answer, "resultBean")) mergeUserInfo(*bean);
  onMain([callback] { oldUserInfo(callback); });
}

void ModelUserInfo::accountMoneyAnswered(const Value& answer) {
  bool ok = platform::stringOf(answer, "respCode") == "0000";
  std::int64_t total = 0, usable = 0;
  MoneyCallback callback;
  {
    std::lock_guard lock(mutex_);
    // A refusal leaves the stored figures alone while the locals stay 0. With 5000 total and 3000
    // usable stored, the callback hears (0, 0), yet availableAmount() still answers 3000.
    if (ok) {
      totleAmount_ = platform::int64Of(answer, "availableAmt");
      availableAmount_ = platform::int64Of(answer, "cashAvailableAmt");
      total = totleAmount_;
      usable = availableAmount_;
    }
    callback = std::move(newAccountMoney_);
    newAccountMoney_ = nullptr;
  }
  if (callback) onMain([callback, total, usable] { callback(total, usable); });
  if (!ok) showNotice(platform::stringOf(answer, "respDesc"));
}

void ModelUserInfo::checkLoginStatus(SessionCallback callback) {
  auto self = shareModelUserInfo();
  {
    std::lock_guard lock(self->mutex_);
    // Stored even when already signed in, because hadLogin() takes the callback from this slot on
    // both paths. A later check replaces one still waiting.
    self->userHadLogin_ = std::move(callback);
  }
  if (userDidLogin()) {
    self->hadLogin();
    return;
  }
  if (auto open = shellServices().openLoginViewController) open();
}

void ModelUserInfo::hadLogin() {
  SessionCallback callback;
  {
    std::lock_guard lock(mutex_);
    callback = std::move(userHadLogin_);
    userHadLogin_ = nullptr;
  }
  // The session is read when the callback runs, not when it is posted, so it includes changes made
  // in between. If no one signed in, the callback gets whatever is stored, possibly an empty
  // dictionary.
  if (callback) onMain([callback] { callback(getUserInfoDic()); });
}
