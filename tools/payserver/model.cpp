#include "tools/payserver/model.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

namespace payserver {

namespace {

// The text fields of a user by their names on the wire.
struct TextField {
  const char* name;
  std::string User::*member;
};
const TextField kUserTextFields[] = {
    {"mobileNo", &User::mobileNo},     {"password", &User::password},
    {"userName", &User::userName},     {"realName", &User::realName},
    {"certType", &User::certType},     {"certPid", &User::certPid},
    {"email", &User::email},           {"userType", &User::userType},
    {"authenFlag", &User::authenFlag}, {"remark", &User::remark},
    {"vipCert", &User::vipCert},       {"userIdentify", &User::userIdentify},
    {"token", &User::token},           {"acctStatus", &User::acctStatus},
};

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

Model::Model(std::string stateFile) : stateFile_(std::move(stateFile)) { load(); }

Model::~Model() = default;

platform::Value Model::toJson(const User& user) {
  platform::Value v = platform::Value::object();
  for (const auto& field : kUserTextFields) v[field.name] = user.*field.member;
  v["balance"] = user.balance;
  v["cashBalance"] = user.cashBalance;
  return v;
}

platform::Value Model::toJson(const Order& order) {
  return platform::Value{{"orderId", order.orderId},       {"mobileNo", order.mobileNo},
                         {"merchantId", order.merchantId}, {"productId", order.productId},
                         {"orderAmt", order.orderAmt},     {"realAmt", order.realAmt},
                         {"orderDesc", order.orderDesc},   {"orderRemark", order.orderRemark},
                         {"payTool", order.payTool},       {"status", order.status}};
}

std::optional<User> Model::user(const std::string& mobileNo) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(mobileNo);
  if (it == users_.end()) return std::nullopt;
  return it->second;
}

std::optional<User> Model::putUser(const platform::Value& fields, std::string* problem) {
  auto fail = [&](std::string why) -> std::optional<User> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  if (!fields.is_object()) return fail("user must be an object");
  const platform::Value* mobile = platform::member(fields, "mobileNo");
  if (!mobile || !mobile->is_string() || mobile->get_ref<const std::string&>().empty())
    return fail("user needs a mobileNo");
  std::string mobileNo = mobile->get<std::string>();

  std::lock_guard lock(mutex_);
  auto [it, created] = users_.try_emplace(mobileNo);
  User updated = it->second;
  updated.mobileNo = mobileNo;
  for (const auto& [key, value] : fields.items()) {
    if (key == "balance" || key == "cashBalance") {
      std::int64_t amount = 0;
      if (!readAmount(value, &amount)) {
        if (created) users_.erase(it);
        return fail(key + " must be an integer number of fen");
      }
      (key == "balance" ? updated.balance : updated.cashBalance) = amount;
      continue;
    }
    bool known = false;
    for (const auto& field : kUserTextFields) {
      if (key != field.name) continue;
      known = true;
      if (!value.is_string()) {
        if (created) users_.erase(it);
        return fail(key + " must be text");
      }
      updated.*field.member = value.get<std::string>();
    }
    if (!known) {
      if (created) users_.erase(it);
      return fail("unknown user field " + key);
    }
  }
  if (created) {
    if (!platform::member(fields, "cashBalance")) updated.cashBalance = updated.balance;
    // Long enough to count as an identity for the shop pages.
    if (!platform::member(fields, "userIdentify"))
      updated.userIdentify = "UID" + platform::bytes::hexEncode(platform::bytes::randomBytes(8));
    if (!platform::member(fields, "userName")) updated.userName = mobileNo;
  }
  it->second = updated;
  save();
  return updated;
}

std::string Model::signIn(const std::string& mobileNo) {
  std::lock_guard lock(mutex_);
  auto it = users_.find(mobileNo);
  if (it == users_.end()) return {};
  it->second.token = newToken();
  save();
  return it->second.token;
}

std::optional<User> Model::session(const std::string& phone, const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(phone);
  if (it == users_.end() || token.empty() || it->second.token != token) return std::nullopt;
  return it->second;
}

Order Model::addOrder(Order order, const std::string& transDate) {
  std::lock_guard lock(mutex_);
  char id[32];
  std::snprintf(id, sizeof id, "%s%08llu", transDate.c_str(),
                static_cast<unsigned long long>(nextOrder_++));
  order.orderId = id;
  orders_.push_back(order);
  save();
  return order;
}

std::vector<Order> Model::orders() const {
  std::lock_guard lock(mutex_);
  return orders_;
}

std::optional<Order> Model::order(const std::string& orderId) const {
  std::lock_guard lock(mutex_);
  for (const auto& o : orders_) {
    if (o.orderId == orderId) return o;
  }
  return std::nullopt;
}

PayRefusal Model::payOrder(const std::string& mobileNo, const std::string& orderId,
                           std::int64_t orderAmt, bool fromBalance, const std::string& payTool) {
  std::lock_guard lock(mutex_);
  Order* found = nullptr;
  for (auto& o : orders_) {
    if (o.orderId == orderId) found = &o;
  }
  if (!found) return PayRefusal::UnknownOrder;
  if (found->mobileNo != mobileNo) return PayRefusal::NotTheUsersOrder;
  if (found->status == "paid") return PayRefusal::AlreadyPaid;
  if (found->orderAmt != orderAmt) return PayRefusal::AmountMismatch;
  if (fromBalance) {
    auto user = users_.find(mobileNo);
    if (user == users_.end() || user->second.balance < found->realAmt)
      return PayRefusal::InsufficientBalance;
    user->second.balance -= found->realAmt;
    if (user->second.cashBalance > user->second.balance)
      user->second.cashBalance = user->second.balance;
  }
  found->status = "paid";
  found->payTool = payTool;
  save();
  return PayRefusal::None;
}

void Model::putSignature(Signature signature) {
  std::lock_guard lock(mutex_);
  std::string orderId = signature.orderId;
  signatures_[orderId] = std::move(signature);
}

std::optional<Signature> Model::signature(const std::string& orderId) const {
  std::lock_guard lock(mutex_);
  auto it = signatures_.find(orderId);
  if (it == signatures_.end()) return std::nullopt;
  return it->second;
}

std::string Model::rawBody() const {
  std::lock_guard lock(mutex_);
  return rawBody_;
}

void Model::setFault(Fault fault, int count, std::string rawBody) {
  std::lock_guard lock(mutex_);
  rawBody_ = std::move(rawBody);
  fault_ = count > 0 ? fault : Fault::None;
  faultCount_ = fault_ == Fault::None ? 0 : count;
}

Fault Model::takeFault() {
  std::lock_guard lock(mutex_);
  if (fault_ == Fault::None || faultCount_ <= 0) return Fault::None;
  Fault fault = fault_;
  if (--faultCount_ == 0) fault_ = Fault::None;
  return fault;
}

bool Model::hang() {
  std::unique_lock lock(mutex_);
  std::uint64_t seen = releases_;
  hangs_.wait(lock, [&] { return shuttingDown_ || releases_ != seen; });
  return !shuttingDown_;
}

void Model::release() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  hangs_.notify_all();
}

void Model::shutdown() {
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
  }
  hangs_.notify_all();
}

bool Model::isShuttingDown() const {
  std::lock_guard lock(mutex_);
  return shuttingDown_;
}

void Model::enter() {
  {
    std::lock_guard lock(mutex_);
    ++inFlight_;
    if (inFlight_ > maxInFlight_) maxInFlight_ = inFlight_;
  }
  flights_.notify_all();
}

void Model::leave() {
  {
    std::lock_guard lock(mutex_);
    --inFlight_;
  }
  flights_.notify_all();
}

int Model::waitInFlight(int count, double seconds) {
  std::unique_lock lock(mutex_);
  flights_.wait_for(lock, std::chrono::duration<double>(seconds),
                    [&] { return inFlight_ == count || shuttingDown_; });
  return inFlight_;
}

int Model::maxInFlight() const {
  std::lock_guard lock(mutex_);
  return maxInFlight_;
}

void Model::log(platform::Value entry) {
  std::lock_guard lock(mutex_);
  entry["seq"] = log_.size() + 1;
  log_.push_back(std::move(entry));
}

platform::Value Model::logEntries() const {
  std::lock_guard lock(mutex_);
  platform::Value out = platform::Value::array();
  for (const auto& entry : log_) out.push_back(entry);
  return out;
}

void Model::load() {
  if (stateFile_.empty()) return;
  std::ifstream in(stateFile_);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  auto state = platform::parseJson(text.str());
  if (!state || !state->is_object()) return;
  if (const auto* users = platform::member(*state, "users"); users && users->is_array()) {
    for (const auto& u : *users) {
      User user;
      for (const auto& field : kUserTextFields)
        user.*field.member = platform::stringOf(u, field.name);
      user.balance = platform::int64Of(u, "balance");
      user.cashBalance = platform::int64Of(u, "cashBalance");
      if (!user.mobileNo.empty()) users_[user.mobileNo] = user;
    }
  }
  if (const auto* orders = platform::member(*state, "orders"); orders && orders->is_array()) {
    for (const auto& o : *orders) {
      Order order;
      order.orderId = platform::stringOf(o, "orderId");
      order.mobileNo = platform::stringOf(o, "mobileNo");
      order.merchantId = platform::stringOf(o, "merchantId");
      order.productId = platform::stringOf(o, "productId");
      order.orderAmt = platform::int64Of(o, "orderAmt");
      order.realAmt = platform::int64Of(o, "realAmt");
      order.orderDesc = platform::stringOf(o, "orderDesc");
      order.orderRemark = platform::stringOf(o, "orderRemark");
      order.payTool = platform::stringOf(o, "payTool");
      order.status = platform::stringOf(o, "status", "created");
      orders_.push_back(order);
    }
  }
  nextOrder_ = static_cast<std::uint64_t>(platform::int64Of(*state, "nextOrder", 1));
  if (nextOrder_ < 1) nextOrder_ = 1;
}

void Model::save() const {
  if (stateFile_.empty()) return;
  platform::Value state = platform::Value::object();
  state["users"] = platform::Value::array();
  for (const auto& [mobile, user] : users_) state["users"].push_back(toJson(user));
  state["orders"] = platform::Value::array();
  for (const auto& order : orders_) state["orders"].push_back(toJson(order));
  state["nextOrder"] = nextOrder_;
  std::string temp = stateFile_ + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << state.dump(2) << "\n";
    if (!out) return;
  }
  std::rename(temp.c_str(), stateFile_.c_str());
}

// ---- Notices and personal messages ----

namespace {

// The notices published so far, oldest first.
const Notice kNotices[] = {
    {"00000101", "1", "系统升级公告",
     "为提升服务质量，我司将于2024年3月10日0:00至4:00进行系统升级，期间充值、转账等交易暂停，"
     "给您带来不便，敬请谅解。",
     "20240301090000"},
    {"00000102", "1", "五一假期客服时间调整",
     "5月1日至5月5日客服热线服务时间调整为9:00至18:00，其余时间请通过在线客服留言。",
     "20240425100000"},
    {"00000103", "1", "关于防范电信诈骗的提示",
     "我司工作人员不会以任何理由向您索取短信验证码和支付密码，请勿向他人透露，谨防诈骗。",
     "20240505080000"},
};

// An eight-digit code as a number; an empty or unreadable code counts as 0.
std::uint64_t codeNumber(const std::string& code) {
  if (code.empty() || code.size() > 18 || code.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoull(code);
}

std::vector<Notice> newestFirstAfter(std::vector<Notice> items, const std::string& after) {
  std::uint64_t floor = codeNumber(after);
  std::vector<Notice> out;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (codeNumber(it->noticeCode) > floor) out.push_back(*it);
  }
  return out;
}

}  // namespace

std::vector<Notice> Model::noticesAfter(const std::string& after) const {
  return newestFirstAfter({std::begin(kNotices), std::end(kNotices)}, after);
}

std::vector<Notice> Model::messagesAfter(const User& user, const std::string& after) const {
  const std::string& name = user.userName.empty() ? user.mobileNo : user.userName;
  std::vector<Notice> mine = {
      {"00000001", "2", "欢迎加入奥林付",
       "尊敬的" + name + "，欢迎您注册奥林付账户，祝您使用愉快。", "20240102093000"},
      user.authenFlag == "0"
          ? Notice{"00000002", "2", "实名认证提醒",
                   "您的账户" + user.mobileNo + "尚未完成实名认证，完成认证后可提升交易限额。",
                   "20240410150000"}
          : Notice{"00000002", "2", "实名认证已通过",
                   "您的账户" + user.mobileNo + "已完成实名认证，交易限额已提升。",
                   "20240410150000"},
  };
  return newestFirstAfter(std::move(mine), after);
}

// ---- Text-message codes and the announced client version ----

std::string Model::sendMobileMac(const std::string& mobileNo, const std::string& appType) {
  std::string code(6, '0');
  for (char& digit : code) digit = static_cast<char>('0' + platform::bytes::randomUniform(10));
  std::lock_guard lock(mutex_);
  mobileMacs_[mobileNo] = MobileMac{mobileNo, appType, code};
  return code;
}

std::optional<MobileMac> Model::mobileMac(const std::string& mobileNo) const {
  std::lock_guard lock(mutex_);
  auto it = mobileMacs_.find(mobileNo);
  if (it == mobileMacs_.end()) return std::nullopt;
  return it->second;
}

bool Model::checkMobileMac(const std::string& mobileNo, const std::string& appType,
                           const std::string& code) const {
  auto sent = mobileMac(mobileNo);
  return sent && !code.empty() && sent->appType == appType && sent->code == code;
}

ClientUpdate Model::clientUpdate() const {
  std::lock_guard lock(mutex_);
  return clientUpdate_;
}

void Model::setClientUpdate(ClientUpdate update) {
  std::lock_guard lock(mutex_);
  clientUpdate_ = std::move(update);
}

}  // namespace payserver
