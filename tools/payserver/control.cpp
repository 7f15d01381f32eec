/*
 * Answers JSON control commands that set up and inspect the running payment server. Each command
 * is matched against a table of rows, each giving a member name, the kind of value it takes, an
 * optional "get" list and a handler. findControlCommand returns the first row that fits, so the
 * order of the table decides between rows that overlap. Handlers receive the context, the value of
 * the named member and the whole command, from which they read further members such as "mobile".
 * They act on the shared bank.model, bank.faults and bank.outbox and answer through controlReply
 * or controlError.
 */
#include "tools/payserver/control.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/payserver/bills_and_fines_control.h"
#include "tools/payserver/card_pay_control.h"
#include "tools/payserver/flight_control.h"
#include "tools/payserver/gift_pack_control.h"
#include "tools/payserver/hotel_control.h"
#include "tools/payserver/paid_service_control.h"
#include "tools/payserver/passwords.h"
#include "tools/payserver/remote_pay.h"
#include "tools/payserver/secrets.h"
#include "tools/payserver/service_record_control.h"
#include "tools/payserver/shop_control.h"
#include "tools/payserver/train_control.h"
#include "tools/payserver/wallet_control.h"

namespace payserver {

// Uses the pattern that setClock parses, so a text from here can be given back as a clock command
// in the same zone, less any fraction of a second.
std::string clockText(double instant, const std::string& timeZone) {
  return platform::formatDate(instant, "yyyy-MM-dd HH:mm:ss", timeZone);
}

HttpReply controlReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

// Refused commands answer 400 with "ok" false. A lookup that finds nothing may still be a success:
// getUser and getSignature answer 200 with a null.
HttpReply controlError(const std::string& message) {
  return controlReply(400, platform::Value{{"ok", false}, {"error", message}});
}

namespace {

using platform::Value;

HttpReply done() { return controlReply(200, {{"ok", true}}); }

// The process's peak resident memory (VmHWM) in KiB; 0 when unknown.
std::int64_t peakMemoryKiB() {
  // Where this file cannot be opened, as on systems without /proc, the loop does not run and the
  // answer is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 6 skips "VmHWM:"; atoll then passes over the blanks and stops at the unit, so "VmHWM:
    // 5120 kB" gives 5120.
    if (platform::text::hasPrefix(line, "VmHWM:")) return std::atoll(line.c_str() + 6);
  }
  return 0;
}

// The card-not-present bank and the wallet's trades (remote_pay.h), whose
// rows answer what remotePayControl answers for them.
HttpReply remotePayCommand(const ControlContext& bank, const Value&, const Value& c) {
  // The result is dereferenced without a test, so a row belongs in kRemotePayCommands only if
  // remotePayControl answers its command.
  return *remotePayControl(bank.model, c, bank.timeZone);
}

// Each row has the same handler, which passes on the whole command and leaves the choice to
// remotePayControl. The "get" row names its list, so other lists go on to later rows.
constexpr ControlCommand kRemotePayCommands[] = {
    {"remotePay", ControlTakes::Anything, {}, remotePayCommand},
    {"alipayScan", ControlTakes::Text, {}, remotePayCommand},
    {"get", ControlTakes::Text, "alipayTrades", remotePayCommand},
};

HttpReply setFault(const ControlContext& bank, const Value& fault, const Value& c) {
  // The row lets any kind of value through, so a value that is not a text is turned into "no
  // fault" here and refused with the same message as an unknown name.
  auto kind = fault.is_string() ? faultNamed(fault.get<std::string>()) : std::nullopt;
  if (!kind) return controlError("fault must be http500, malformedXml, hang, raw or none");
  // A Raw fault's answers: "body", or "bodies" one request after
  // another (as many requests as there are, unless "count" says).
  std::vector<std::string> bodies;
  if (const auto* list = platform::member(c, "bodies")) {
    // An empty list is refused, as it would give a default count of 0 requests.
    if (!list->is_array() || list->empty()) return controlError("bodies must be a list of texts");
    for (const auto& body : *list) {
      if (!body.is_string()) return controlError("bodies must be a list of texts");
      bodies.push_back(body.get<std::string>());
    }
  } else {
    bodies.push_back(platform::stringOf(c, "body"));
  }
  // Worked out before bodies is moved away below. Three bodies and no "count" give 3 requests, and
  // a single "body" gives 1.
  const int count = platform::intOf(
      c, "count", platform::member(c, "bodies") ? static_cast<int>(bodies.size()) : 1);
  bank.faults.set(*kind, count, std::move(bodies), platform::stringOf(c, "action"));
  return done();
}

// A session for a known user without the sign-in exchange: the token.
HttpReply signIn(const ControlContext& bank, const Value& mobile, const Value&) {
  // The row takes only texts, so the value is known to be one here.
  const std::string mobileNo = mobile.get<std::string>();
  if (!bank.model.users().user(mobileNo)) return controlError("no user " + mobileNo);
  return controlReply(200, {{"ok", true}, {"token", bank.model.users().signIn(mobileNo)}});
}

HttpReply putUser(const ControlContext& bank, const Value& user, const Value&) {
  std::string problem;
  // The reply shows the user as the model stored it, not as it was sent. When nothing was stored,
  // problem carries the reason.
  auto stored = bank.model.users().putUser(user, &problem);
  if (!stored) return controlError(problem);
  return controlReply(200, {{"ok", true}, {"user", toJson(*stored)}});
}

// The card readers bound to a user ("mobile"), with their cards.
HttpReply setBoundReaders(const ControlContext& bank, const Value& readers, const Value& c) {
  std::string problem;
  if (!bank.model.readers().setBoundReaders(platform::stringOf(c, "mobile"), readers, &problem))
    return controlError(problem);
  return done();
}

// What the card balance enquiries of a user ("mobile") answer: a
// "balance" in fen, or a "refusal" text.
HttpReply setCardBalance(const ControlContext& bank, const Value& card, const Value& c) {
  // The user must exist already. All checks come before the model is touched, so a refused command
  // changes nothing.
  const std::string mobileNo = platform::stringOf(c, "mobile");
  if (!bank.model.users().user(mobileNo)) return controlError("no user " + mobileNo);
  const auto* balance = platform::member(card, "balance");
  const auto* refusal = platform::member(card, "refusal");
  if ((balance && !balance->is_number_integer()) || (refusal && !refusal->is_string()))
    return controlError("cardBalance takes a balance in fen or a refusal text");
  // Both parts are handed over on each call: a refusal alone goes with a balance of 0, and a
  // balance alone with an empty refusal. An object with neither sets 0 and no refusal.
  bank.model.readers().setCardBalance(mobileNo, {balance ? balance->get<std::int64_t>() : 0,
                                       refusal ? refusal->get<std::string>() : std::string()});
  return done();
}

HttpReply waitInFlight(const ControlContext& bank, const Value& wait, const Value&) {
  const int want = wait.get<int>();
  // The status is 200 even when the wait ends at another number; callers must look at "ok".
  // Wanting 2 and ending at 1 answers "ok" false with "inFlight" 1.
  const int now = bank.faults.waitInFlight(want, 10);
  return controlReply(200, {{"ok", now == want}, {"inFlight", now}});
}

HttpReply release(const ControlContext& bank, const Value&, const Value&) {
  bank.faults.release();
  return done();
}

// The server's clock: seconds since the epoch, or "yyyy-MM-dd HH:mm:ss"
// in the clients' zone; it runs on from there.
HttpReply setClock(const ControlContext& bank, const Value& clock, const Value&) {
  // Stays empty for a value that is neither number nor text, and for a text that does not parse;
  // both end in the error below.
  std::optional<double> instant;
  if (clock.is_number()) instant = clock.get<double>();
  if (clock.is_string())
    instant = platform::parseDate(clock.get<std::string>(), "yyyy-MM-dd HH:mm:ss", bank.timeZone);
  if (!instant)
    return controlError("clock must be seconds since the epoch or \"yyyy-MM-dd HH:mm:ss\"");
  // The model's clock moves first, then the gift packs are credited for the same instant, so both
  // are done before the reply goes out.
  bank.model.setNow(*instant);
  creditDueGiftPacks(bank.model, *instant, bank.timeZone);
  return controlReply(
      200, {{"ok", true}, {"now", *instant}, {"text", clockText(*instant, bank.timeZone)}});
}

// While on, log entries keep the decrypted passwords and PINs.
HttpReply setKeepSecrets(const ControlContext& bank, const Value& keep, const Value&) {
  // takes() has no kind for true and false, so the row accepts anything and the check is made
  // here.
  if (!keep.is_boolean()) return controlError("keepSecrets must be true or false");
  bank.model.requestLog().setKeepSecrets(keep.get<bool>());
  return done();
}

HttpReply seedOrders(const ControlContext& bank, const Value& seed, const Value& c) {
  const std::string mobileNo = platform::stringOf(c, "mobile");
  if (!bank.model.users().user(mobileNo)) return controlError("no user " + mobileNo);
  const int count = seed.get<int>();
  // Both ends are allowed, so 0 is a valid command.
  if (count < 0 || count > 1000000) return controlError("seedOrders must be 0 to 1000000");
  return controlReply(200, {{"ok", true}, {"added", bank.model.orders().seedOrders(mobileNo, count)}});
}

HttpReply getUser(const ControlContext& bank, const Value&, const Value& c) {
  // An unknown number is no error: "user" is then null and "ok" stays true.
  auto user = bank.model.users().user(platform::stringOf(c, "mobile"));
  return controlReply(200, {{"ok", true}, {"user", user ? toJson(*user) : Value()}});
}

HttpReply getOrders(const ControlContext& bank, const Value&, const Value&) {
  // Made as an array from the start, so a bank without orders answers an empty list and not null.
  Value orders = Value::array();
  for (const auto& order : bank.model.orders().all()) orders.push_back(toJson(order));
  return controlReply(200, {{"ok", true}, {"orders", orders}});
}

HttpReply getLog(const ControlContext& bank, const Value&, const Value&) {
  return controlReply(200, {{"ok", true}, {"log", bank.model.requestLog().logEntries()}});
}

HttpReply getPrivateKeyUses(const ControlContext&, const Value&, const Value&) {
  // Read without going through the bank's context: the figure belongs to the PrivateKey class, not
  // to one model.
  return controlReply(200, {{"ok", true}, {"privateKeyUses", PrivateKey::decryptions()}});
}

HttpReply getPasswordHashIterations(const ControlContext&, const Value&, const Value&) {
  return controlReply(200, {{"ok", true}, {"passwordHashIterations", passwordHashIterations()}});
}

HttpReply getPeakMemory(const ControlContext&, const Value&, const Value&) {
  return controlReply(200, {{"ok", true}, {"peakMemoryKiB", peakMemoryKiB()}});
}

HttpReply getMaxInFlight(const ControlContext& bank, const Value&, const Value&) {
  return controlReply(200, {{"ok", true}, {"maxInFlight", bank.faults.maxInFlight()}});
}

HttpReply getClock(const ControlContext& bank, const Value&, const Value&) {
  const double now = bank.model.now();
  return controlReply(200, {{"ok", true}, {"now", now}, {"text", clockText(now, bank.timeZone)}});
}

HttpReply getSignature(const ControlContext& bank, const Value&, const Value& c) {
  // An order without a signature answers 200 with a null "signature", so a caller can tell it from
  // a refused command.
  auto signature = bank.model.signatures().signature(platform::stringOf(c, "orderId"));
  if (!signature) return controlReply(200, {{"ok", true}, {"signature", Value()}});
  return controlReply(200, {{"ok", true},
                            {"signature",
                             {{"orderId", signature->orderId},
                              {"mobileNo", signature->mobileNo},
                              {"picSign", signature->picSign},
                              {"pngBytes", signature->pngBytes}}}});
}

// A "get" of a list no row reads.
HttpReply getUnknown(const ControlContext&, const Value&, const Value&) {
  return controlError(
      "get must be user, orders, log, maxInFlight, clock, signature, privateKeyUses, "
      "passwordHashIterations or peakMemory");
}

// What "ClientUpdate2" announces; members left out keep their value.
HttpReply setClientUpdate(const ControlContext& bank, const Value& update, const Value&) {
  // The changes are made on a copy and stored only at the end. A version that is a text together
  // with a "must" of 5 is refused as a whole, and the new version is not kept.
  ClientUpdate u = bank.model.settings().clientUpdate();
  const std::pair<const char*, std::string*> texts[] = {
      {"version", &u.version}, {"updateUrl", &u.updateUrl}, {"must", &u.must}};
  // Each accepted name is paired with the field it fills, so another text member needs only
  // another pair in the list above.
  for (auto [name, slot] : texts) {
    if (const auto* v = platform::member(update, name)) {
      if (!v->is_string()) return controlError(std::string(name) + " must be a text");
      *slot = v->get<std::string>();
    }
  }
  if (const auto* notes = platform::member(update, "notes")) {
    if (!notes->is_array()) return controlError("notes must be a list of texts");
    // A given list replaces the old notes entirely, so an empty one clears them. Without "notes"
    // they stay.
    u.notes.clear();
    for (const auto& line : *notes) {
      if (!line.is_string()) return controlError("notes must be a list of texts");
      u.notes.push_back(line.get<std::string>());
    }
  }
  bank.model.settings().setClientUpdate(u);
  return done();
}

// The code "GetMobileMac" last sent to a number (for the template
// "appType", when given), as the number's phone received it (the
// outbox), with the wrong tries of its template and whether a request
// used it up.
HttpReply readMobileMac(const ControlContext& bank, const Value& mobile, const Value& c) {
  const std::string mobileNo = mobile.get<std::string>();
  // The book tells which template was sent last, along with its state, but holds only a digest of
  // the code.
  auto sent = bank.model.codes().mobileMac(mobileNo, platform::stringOf(c, "appType"));
  if (!sent) return controlError("no code was sent to " + mobileNo);
  // Looked up by the template found, since "appType" may be missing from the command. If the
  // outbox has no such message, the reply carries an empty "code".
  auto received = bank.outbox.last(sent->mobileNo, sent->appType);
  return controlReply(200, {{"ok", true},
                            {"code", received ? received->code : std::string()},
                            {"appType", sent->appType},
                            {"expiresAt", sent->expiresAt},
                            {"wrongTries", sent->wrongTries},
                            {"spent", sent->spent}});
}

// The bank's own commands: its faults, users, clock, log and the rest.
constexpr ControlCommand kBankCommands[] = {
    {"fault", ControlTakes::Anything, {}, setFault},
    {"signIn", ControlTakes::Text, {}, signIn},
    {"user", ControlTakes::Anything, {}, putUser},
    {"boundReaders", ControlTakes::Anything, {}, setBoundReaders},
    {"cardBalance", ControlTakes::Object, {}, setCardBalance},
    {"waitInFlight", ControlTakes::Integer, {}, waitInFlight},
    {"release", ControlTakes::Anything, {}, release},
    {"clock", ControlTakes::Anything, {}, setClock},
    {"keepSecrets", ControlTakes::Anything, {}, setKeepSecrets},
    {"seedOrders", ControlTakes::Integer, {}, seedOrders},
    {"get", ControlTakes::Text, "user", getUser},
    {"get", ControlTakes::Text, "orders", getOrders},
    {"get", ControlTakes::Text, "log", getLog},
    {"get", ControlTakes::Text, "privateKeyUses", getPrivateKeyUses},
    {"get", ControlTakes::Text, "passwordHashIterations", getPasswordHashIterations},
    {"get", ControlTakes::Text, "peakMemory", getPeakMemory},
    {"get", ControlTakes::Text, "maxInFlight", getMaxInFlight},
    {"get", ControlTakes::Text, "clock", getClock},
    {"get", ControlTakes::Text, "signature", getSignature},
    {"get", ControlTakes::Text, {}, getUnknown},
    {"clientUpdate", ControlTakes::Object, {}, setClientUpdate},
    {"mobileMac", ControlTakes::Text, {}, readMobileMac},
};

// Decides whether a row applies at all, so a value of the wrong kind finds no row instead of
// reaching a handler that would read it as another type.
bool takes(ControlTakes kind, const Value& value) {
  switch (kind) {
    case ControlTakes::Anything:
      return true;
    case ControlTakes::Text:
      return value.is_string();
    case ControlTakes::Integer:
      // A number with a fraction, such as 1.5, does not pass.
      return value.is_number_integer();
    case ControlTakes::Object:
      return value.is_object();
  }
  // Reached only by a value outside the four kinds, which then fits nothing.
  return false;
}

}  // namespace

bool namesCommand(const ControlCommand& row, const platform::Value& command) {
  const Value* value = platform::member(command, row.name);
  // A row without a list fits any value of its kind; one with a list needs that exact text. For
  // {"get": "clock"} the "orders" row fails and the "clock" row fits. The test for a text comes
  // before get_ref because a row's kind alone need not ensure it.
  return value && takes(row.takes, *value) &&
         (row.list.empty() ||
          (value->is_string() && value->get_ref<const std::string&>() == row.list));
}

std::span<const ControlCommand> controlCommands() {
  // Built once, on the first call, and not changed afterwards. As a static it lives until the
  // program ends, so the spans and row pointers handed out stay valid.
  static const std::vector<ControlCommand> table = [] {
    std::vector<ControlCommand> rows;
    // kBankCommands must stay last: its "get" row without a list fits any text, so a "get" row of
    // a part placed after it would never be reached. New parts go before it.
    for (std::span<const ControlCommand> part :
         {std::span<const ControlCommand>(kRemotePayCommands), serviceRecordCommands(),
          shopCommands(), giftPackCommands(), cardPayCommands(), paidServiceCommands(),
          trainCommands(), flightCommands(), walletCommands(), hotelCommands(),
          billsAndFinesCommands(), std::span<const ControlCommand>(kBankCommands)})
      rows.insert(rows.end(), part.begin(), part.end());
    return rows;
  }();
  return table;
}

const ControlCommand* findControlCommand(const platform::Value& command) {
  const auto table = controlCommands();
  // One command runs one row. Between the bank's own rows, a command with both "user" and "clock"
  // fits "user" first, and the clock is not set.
  const auto found = std::find_if(table.begin(), table.end(), [&](const ControlCommand& row) {
    return namesCommand(row, command);
  });
  // The pointer leads into the static table, not into the local span, so it may be kept after the
  // return. Null means that no row fits, and the caller must test for it.
  return found == table.end() ? nullptr : &*found;
}

}  // namespace payserver
