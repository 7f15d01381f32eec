// The server's small world: users with their sessions and balances, orders,
// the audit log of decoded requests, and the fault switches. Every member
// is safe to call from the request threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"

namespace payserver {

struct User {
  std::string mobileNo;
  std::string password;  // login password, plain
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
  std::string token;             // the live session; empty when signed out
};

struct Order {
  std::string orderId;
  std::string mobileNo;
  std::string merchantId;
  std::string productId;
  std::int64_t orderAmt = 0;  // fen
  std::int64_t realAmt = 0;   // fen
  std::string orderDesc;
  std::string orderRemark;
  std::string payTool;
  std::string status = "created";
};

// One item of "GetPublicNotice": a public notice for everyone or a
// personal message for one user. Codes are eight digits; a later item has
// a higher code.
struct Notice {
  std::string noticeCode;
  std::string type;  // "1" public notice, "2" personal message
  std::string noticeTitle;
  std::string noticeContent;
  std::string effectTime;  // yyyyMMddHHmmss
};

// The last text-message code sent to a mobile number by "GetMobileMac".
struct MobileMac {
  std::string mobileNo;
  std::string appType;  // the text-message template it was sent for
  std::string code;     // six digits
};

// What "ClientUpdate2" announces: the newest version of the application,
// where to get it, its release notes (one line each) and whether the
// update is compulsory ("y").
struct ClientUpdate {
  std::string version = "2.1.0";
  std::string updateUrl = "http://www.orinpay.example/download";
  std::string must = "n";
  std::vector<std::string> notes = {"1. 新增余额支付短信验证", "2. 优化扫码付款体验",
                                    "3. 修复已知问题"};
};

// A cardholder's signature uploaded for an order before its card payment.
struct Signature {
  std::string orderId;
  std::string mobileNo;
  std::string picSign;       // upper-case MD5 of the PNG bytes
  std::size_t pngBytes = 0;  // size of the PNG
};

// Why a payment of an order is refused (None: it was accepted).
enum class PayRefusal { None, UnknownOrder, NotTheUsersOrder, AlreadyPaid, AmountMismatch,
                        InsufficientBalance };

// Raw: a given body instead of the answer (what a misbehaving server might send).
enum class Fault { None, Http500, MalformedXml, Hang, Raw };

class Model {
 public:
  // With a state file, users and orders are read from it now and written
  // back after every change.
  explicit Model(std::string stateFile = {});
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::optional<User> user(const std::string& mobileNo) const;
  // Adds or changes a user from a JSON object with `mobileNo` and any of
  // the user's fields; answers the stored user, or nothing with a reason.
  std::optional<User> putUser(const platform::Value& fields, std::string* problem);
  // A new session token for the user, replacing the previous one.
  std::string signIn(const std::string& mobileNo);
  // The user whose live session this is.
  std::optional<User> session(const std::string& phone, const std::string& token) const;

  Order addOrder(Order order, const std::string& transDate);
  std::vector<Order> orders() const;
  // The order with the number, if any.
  std::optional<Order> order(const std::string& orderId) const;
  // Pays the user's unpaid order of `orderAmt` fen in one step: by card, or
  // from the balance, whose total then goes down by the order's real amount
  // and whose withdrawable part never stays above what is left. The order's
  // status becomes "paid" and its pay tool `payTool`; a refused payment
  // changes nothing.
  PayRefusal payOrder(const std::string& mobileNo, const std::string& orderId,
                      std::int64_t orderAmt, bool fromBalance, const std::string& payTool);

  // Keeps the signature of an order (a later upload replaces it).
  void putSignature(Signature signature);
  std::optional<Signature> signature(const std::string& orderId) const;

  // Fault for the next `count` requests; "none" clears it. `rawBody` is
  // the answer of the Raw fault.
  void setFault(Fault fault, int count, std::string rawBody = {});
  std::string rawBody() const;
  // The fault the next request suffers, counted down.
  Fault takeFault();
  // Holds the caller until release() or shutdown(); answers true when
  // released, false when the server is shutting down.
  bool hang();
  void release();
  void shutdown();
  bool isShuttingDown() const;

  // Requests being processed now and the most there ever were at once.
  void enter();
  void leave();
  int maxInFlight() const;
  // Waits (at most `seconds` of real time) until exactly `count` requests
  // are being processed; answers the number then.
  int waitInFlight(int count, double seconds);

  void log(platform::Value entry);
  platform::Value logEntries() const;

  // The published notices with codes above `after`, newest first.
  std::vector<Notice> noticesAfter(const std::string& after) const;
  // The user's personal messages with codes above `after`, newest first.
  std::vector<Notice> messagesAfter(const User& user, const std::string& after) const;

  // Sends a new six-digit code to the number for the template and keeps
  // it as the number's code (replacing an earlier one); answers the code.
  std::string sendMobileMac(const std::string& mobileNo, const std::string& appType);
  // The code last sent to the number, if any.
  std::optional<MobileMac> mobileMac(const std::string& mobileNo) const;
  // Whether `code` is the code last sent to the number for the template.
  bool checkMobileMac(const std::string& mobileNo, const std::string& appType,
                      const std::string& code) const;

  ClientUpdate clientUpdate() const;
  void setClientUpdate(ClientUpdate update);

  static platform::Value toJson(const User& user);
  static platform::Value toJson(const Order& order);

 private:
  void load();
  void save() const;  // with mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable hangs_;
  std::condition_variable flights_;
  std::string stateFile_;
  std::map<std::string, User> users_;
  std::vector<Order> orders_;
  std::uint64_t nextOrder_ = 1;
  std::vector<platform::Value> log_;
  Fault fault_ = Fault::None;
  std::string rawBody_;
  int faultCount_ = 0;
  std::uint64_t releases_ = 0;
  bool shuttingDown_ = false;
  int inFlight_ = 0;
  int maxInFlight_ = 0;
  std::map<std::string, MobileMac> mobileMacs_;
  ClientUpdate clientUpdate_;
  std::map<std::string, Signature> signatures_;
};

}  // namespace payserver
