// What the server does with one posted request and one control command,
// apart from HTTP itself.
#pragma once

#include <memory>
#include <string>

#include "tools/payserver/faults.h"
#include "tools/payserver/model.h"
#include "tools/payserver/outbox.h"
#include "tools/payserver/secrets.h"
#include "tools/payserver/work_gate.h"
#include "tools/stand_in/http_reply.h"

namespace payserver {

using standin::HttpReply;

class PayService {
 public:
  // A request's transDate and transTime may be this far from the server's
  // clock (either way).
  static constexpr double kRequestWindowSeconds = 10 * 60;
  // How long a request's signature is remembered: as long as a request of
  // that time can pass the window above, so that every replay meets either
  // the memory or the window.
  static constexpr double kSeenSeconds = 2 * kRequestWindowSeconds;
  // A log entry keeps at most this many attributes and as many fields, and
  // this many bytes of their names and values; a value beyond that is
  // logged by its size only, and the fields beyond by their count.
  static constexpr std::size_t kLoggedFields = 100;
  static constexpr std::size_t kLoggedEntryBytes = 64 * 1024;
  // Longer action names, problems and answer texts are logged cut short.
  static constexpr std::size_t kLoggedNameBytes = 256;

  PayService(Model& model, std::unique_ptr<PrivateKey> passwordKey,
             std::unique_ptr<PrivateKey> pinKey);
  ~PayService();

  // One POST of the unified action endpoint: `requestXml` is the form
  // field, nullptr when the form lacks it. Requests are worked on in turn,
  // as many at once as the gate admits (WorkGate); a request held by the
  // fault "hang" (faults.h) is held before its turn and takes none.
  HttpReply handle(const std::string* requestXml);

  // How many requests are worked on at once (set before serving); by
  // default WorkGate::capacityForThisMachine().
  void setRequestsAtOnce(int count) { gate_ = std::make_unique<WorkGate>(count); }

  // One control command (JSON text), answered by the row of the control
  // table that it names (control.h); answers JSON text. Besides the state
  // it reads and sets, {"get": "privateKeyUses"} counts the decryptions
  // asked of the private keys, {"get": "passwordHashIterations"} the
  // password hashes' iterations worked through, and {"get": "peakMemory"}
  // answers the process's peak resident memory in KiB.
  HttpReply control(const std::string& commandText);

  // The zone the clients' transDate and transTime are written in
  // (Asia/Shanghai unless told otherwise; set before serving).
  void setTimeZone(std::string zone) { timeZone_ = std::move(zone); }
  const std::string& timeZone() const { return timeZone_; }
  // The private half of the card-not-present key (set before serving).
  void setNoCardKey(std::unique_ptr<PrivateKey> key) { noCardKey_ = std::move(key); }
  // Lets every request held by the fault "hang" go unanswered (503) and
  // any to come too, and stops waiting for requests in flight: the server
  // is shutting down.
  void shutdown() { faults_.shutdown(); }
  // Where the text messages the bank sends go; the control command
  // {"mobileMac": ...} reads the last code to a number from it.
  Outbox& outbox() { return outbox_; }

 private:
  struct Request;
  // What a stage of a request tells: go on to the next stage, or the
  // request is answered (Request::answer, or the first answer of a repeat).
  enum class Stage { GoOn, Answered };
  // The stages of a request, in turn (service.cpp).
  void work(Request& r);
  Stage parse(Request& r);
  Stage checkSignature(Request& r);
  Stage logFields(Request& r);
  Stage checkShopSignature(Request& r);
  Stage answerRepeatAhead(Request& r);
  Stage readSecretsAhead(Request& r);
  Stage leaveToFault(Request& r);
  Stage knownAction(Request& r);
  Stage checkTime(Request& r);
  Stage prepareAhead(Request& r);
  Stage transact(Request& r);
  // The verdict on a request as a repeat (in the two stages above that
  // look for one).
  Stage answerIfRepeat(Request& r);

  std::string timeZone_ = "Asia/Shanghai";
  Model& model_;
  std::unique_ptr<PrivateKey> passwordKey_;
  std::unique_ptr<PrivateKey> pinKey_;
  std::unique_ptr<PrivateKey> noCardKey_;
  Outbox outbox_;
  // The tests' faults and the requests in flight.
  Faults faults_;
  std::unique_ptr<WorkGate> gate_ = std::make_unique<WorkGate>(WorkGate::capacityForThisMachine());
};

// transDate ("yyyyMMdd") and transTime ("HHmmss") read in the zone, as
// seconds since the epoch; nothing when they are not a real date and time.
std::optional<double> requestInstant(const std::string& transDate, const std::string& transTime,
                                     const std::string& timeZone);

}  // namespace payserver
