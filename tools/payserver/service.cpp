#include "tools/payserver/service.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/control.h"
#include "tools/payserver/envelope.h"
#include "tools/payserver/cards/card_record.h"
#include "tools/payserver/gift_pack_control.h"
#include "tools/payserver/passwords.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

namespace {

// The action a request names, as far as a glance at its text tells
// (`application="X.Req"`, the suffix dropped), before anything is parsed:
// for faults aimed at one action.
std::string actionNamedIn(const std::string& requestXml) {
  static constexpr std::string_view kAttribute = "application=\"";
  const auto at = requestXml.find(kAttribute);
  if (at == std::string::npos) return {};
  const auto begin = at + kAttribute.size();
  const auto end = requestXml.find('"', begin);
  if (end == std::string::npos || end - begin > 64) return {};
  std::string action = requestXml.substr(begin, end - begin);
  if (action.ends_with(".Req")) action.resize(action.size() - 4);
  return action;
}

// Enquiries. A client that lost a payment's or withdrawal's answer may ask
// what became of it without asking for it again: the request of the
// action, with its numbering and without its secrets (as the application
// sends a repeat after a restart), carries the field `enquiry` "1", and is
// never carried out. With a first answer kept for its numbering it is
// answered as a repeat is (below). With none, the server never received
// the payment: the enquiry is refused (codes::kNeverReceived) with nothing
// decrypted, counted or looked at, and that refusal is kept as the
// numbering's first answer, without digests, so that the first sending, if
// it arrives after all (held up in the network), gets the same refusal
// whatever it carries and is never carried out: one numbering, one
// outcome. An enquiry without a numbering asks about nothing and is
// refused as malformed. On an action without repeats the field means
// nothing.
bool isEnquiry(const ActionSpec* spec, const Envelope& envelope) {
  const std::string* enquiry = envelope.field("enquiry");
  return spec && spec->repeats != RepeatKind::None && enquiry && *enquiry == "1";
}

// A repeat is known by its numbering alone, and so it must ask for what
// its first sending asked for: every material field of the action
// (ActionSpec::material) that it carries must be the first sending's, as
// a bank checks a repeated transmission against the original before it
// answers with the original's outcome. A field the repeat leaves out (or
// sends empty) asks nothing new: the application, after a restart, sends
// a payment again without the card data it never keeps at rest. The
// fields are compared by their keyed digests, which the first answer keeps
// in place of their texts (never a card's data in clear). The state is
// only ever opened under the key it was kept under (Model), so a kept
// digest and a new one are made under the same key.
MaterialDigests materialDigests(const Model& model, const ActionSpec& spec, const Envelope& envelope) {
  MaterialDigests digests;
  for (std::string_view name : spec.material) {
    const std::string* value = envelope.field(name);
    if (value && !value->empty()) digests[std::string(name)] = model.keyedDigest("repeat", *value);
  }
  return digests;
}

// The material fields of the repeat that ask for something else than the
// first sending did; none when it asks for the same, or when the first
// answer was kept before its digests were (such a repeat is answered as it
// always was).
std::vector<std::string> differingFields(const KeptAnswer& first, const MaterialDigests& repeat) {
  std::vector<std::string> differing;
  if (!first.material) return differing;
  for (const auto& [name, digest] : repeat) {
    auto kept = first.material->find(name);
    if (kept == first.material->end() || kept->second != digest) differing.push_back(name);
  }
  return differing;
}

}  // namespace

// What a request that may be a repeat is answered before its action runs:
// the first answer when it asks for the same, a refusal when it asks for
// something else, nothing when it is sent for the first time.
struct RepeatVerdict {
  std::string firstAnswer;             // empty: refused (see differing)
  std::vector<std::string> differing;  // the fields that ask for something else
};

// The numbering of a payment or withdrawal of the request's member
// (numberOf); `kind` None when the request is none the server can number.
struct Numbering {
  RepeatKind kind = RepeatKind::None;
  Attempt attempt;

  bool any() const { return kind != RepeatKind::None; }
};

namespace {

// Whether the text of a numbering field can number a payment or
// withdrawal of the kind: every one is given, and a withdrawal's log
// number is six digits and its first sending fourteen (the action refuses
// a withdrawal without both, tivox_cash.cpp).
bool numbers(RepeatKind kind, std::string_view name, const std::string& text) {
  if (kind == RepeatKind::Withdrawal && name == numbered_by::kTransLogNo) return isDigits(text, 6);
  if (kind == RepeatKind::Withdrawal && name == numbered_by::kFirstSentAt) return isDigits(text, 14);
  return !text.empty();
}

// A payment or withdrawal is numbered by its action's numberingFields, and
// by nothing else. A client that lost its answer sends it again under the
// same numbering, signed anew (its time, and so its text, differ), perhaps
// after a restart of the phone, without the secrets it never keeps and
// with whatever code it holds then; the server knows it by its numbering
// and answers it with the first answer, before anything of it is
// decrypted or compared, so that the client learns the outcome and nothing
// is charged twice. That holds for a refusal too, as a bank answers a
// repeated transmission of a transaction with the outcome the transaction
// had: one numbering, one outcome. A new try is a new transaction with a
// new number, and is decided anew (an order paid meanwhile is refused as
// such); a payment or withdrawal the server never got is no repeat, and is
// checked and carried out as a new one. None: the request is no payment or
// withdrawal the server can number (numbers).
Numbering numberOf(const ActionSpec* spec, const ActionContext& c) {
  if (!spec || spec->repeats == RepeatKind::None || !c.user) return {};
  Numbering numbering{spec->repeats, {}};
  for (std::string_view name : numberingFields(spec->repeats)) {
    std::string text = name == numbered_by::kPayer    ? c.user->mobileNo
                       : name == numbered_by::kAction ? c.envelope.action
                                                      : c.field(name);
    if (!numbers(spec->repeats, name, text)) return {};
    numbering.attempt.numbering.emplace_back(name, std::move(text));
  }
  return numbering;
}

// The verdict on a request with this numbering and these digests, from
// the first answer kept for the numbering; nothing when none is kept.
std::optional<RepeatVerdict> repeatVerdict(const Model& model, const Numbering& numbering,
                                           const MaterialDigests& material) {
  std::optional<KeptAnswer> first = numbering.kind == RepeatKind::Payment ? model.signatures().paymentAnswer(numbering.attempt)
                                    : numbering.kind == RepeatKind::Withdrawal
                                        ? model.signatures().withdrawalAnswer(numbering.attempt)
                                        : std::nullopt;
  if (!first) return std::nullopt;
  RepeatVerdict verdict{{}, differingFields(*first, material)};
  if (verdict.differing.empty()) verdict.firstAnswer = std::move(first->answer);
  return verdict;
}

// A field that carries RSA cipher text: 1024-bit, written as hex.
bool looksEncrypted(const std::string& value) {
  return value.size() == 256 &&
         value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// The text cut to at most `bytes` bytes at a character's start, "…" added
// where it was cut.
std::string cutText(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

// The request fields that carry a card number, a card's record or track, a
// PIN block or card password, a text-message code or an identity number,
// and the attribute that carries the session's token: the log shows them
// so, for every action, unless a test asks for the secrets
// (RequestLog::keepSecrets); an action may mask more of its own
// (ActionSpec::masked). The others are logged as they came.
constexpr MaskedField kMaskedFields[] = {
    {"cardInfo", LoggedAs::CardRecord},        // a reader's record; the card-not-present text
    {"cardNo", LoggedAs::CardNumber},          // a prepaid card
    {"accountNo", LoggedAs::CardNumber},       // a withdrawal card, a credit card
    {"orderDesc", LoggedAs::CardNumberIfOne},  // the card a repayment or transfer pays
    {"cardPassword", LoggedAs::Size},          // the PIN block; a prepaid card's password
    {"mobileMac", LoggedAs::Stars},
    {"certPid", LoggedAs::LastFour},  // the identity number, which also opens a recovery
    {"token", LoggedAs::Token},       // an attribute
};

std::string sizeMarker(const std::string& value) { return "(" + std::to_string(value.size()) + " bytes)"; }

// How the log shows the field of a request of the action (`spec`, nullptr
// for an action the server does not know); nothing: as it came.
const MaskedField* maskOf(const ActionSpec* spec, const std::string& name) {
  auto named = [&](const MaskedField& f) { return f.name == name; };
  if (spec) {
    const auto own = std::find_if(spec->masked.begin(), spec->masked.end(), named);
    if (own != spec->masked.end()) return &*own;
  }
  const auto masked = std::find_if(std::begin(kMaskedFields), std::end(kMaskedFields), named);
  return masked == std::end(kMaskedFields) ? nullptr : masked;
}

// A secret's value as the log shows it.
std::string maskedValue(LoggedAs as, const std::string& value) {
  switch (as) {
    case LoggedAs::CardRecord: {
      // The kind of a hex record tells the reader family, nothing of the card.
      const bool hex = value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
      return std::string(hex ? cards::cardRecordKind(value) : std::string_view()) + sizeMarker(value);
    }
    case LoggedAs::CardNumber:
      return cards::maskedCardNumber(value);
    case LoggedAs::CardNumberIfOne:
      return sealed_numbers::isCardNumber(value) ? cards::maskedCardNumber(value) : value;
    case LoggedAs::LastFour: {
      // Counted in characters, so that a text of several-byte characters
      // is never cut inside one.
      std::vector<std::size_t> starts;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) starts.push_back(i);
      }
      if (starts.size() <= 4) return std::string(starts.size(), '*');
      return std::string(starts.size() - 4, '*') + value.substr(starts[starts.size() - 4]);
    }
    case LoggedAs::Size:
      return sizeMarker(value);
    case LoggedAs::Stars:
      return "******";
    case LoggedAs::Token:
      return value.size() <= 4 ? value : "****" + value.substr(value.size() - 4);
  }
  return sizeMarker(value);
}

// What a log entry mostly holds: its action, signatures, attributes,
// fields and their counts left out, what the stages and the action note,
// the answer's code and text, and its number in the log.
constexpr std::size_t kEntryMembers = 16;

// An object with room for `members` members: it grows without moving
// (and so copying) the names it already holds.
platform::Value reservedObject(std::size_t members) {
  platform::Value out = platform::Value::object();
  out.get_ref<platform::Value::object_t&>().reserve(members);
  return out;
}

// The value of a masked field (`masked`, maskOf) as the log shows it.
std::string loggedValue(const MaskedField& masked, const std::string& value) {
  if (!masked.ofEachRecord) return maskedValue(masked.as, value);
  const RecordPart part = *masked.ofEachRecord;
  std::vector<std::string> records = platform::text::split(value, "^");
  for (auto& record : records) {
    std::vector<std::string> fields = platform::text::split(record, "|");
    if (fields.size() != part.fields) return sizeMarker(value);
    fields[part.at] = maskedValue(masked.as, fields[part.at]);
    record = platform::text::join(fields, "|");
  }
  return platform::text::join(records, "^");
}

}  // namespace

// What one log entry may still take of the request's names and values.
// Each entry is bounded, whatever the request: at most kLoggedFields
// fields of a list, and kLoggedEntryBytes of their names and values; a
// value that does not fit is logged by its size. The fields that carry
// secrets are masked (kMaskedFields, and those of the action `spec`)
// unless `keepSecrets`.
class LogBudget {
 public:
  LogBudget(bool keepSecrets, const ActionSpec* spec) : keepSecrets_(keepSecrets), spec_(spec) {}

  platform::Value fields(const Fields& fields, platform::Value& entry, const char* name) {
    platform::Value out = reservedObject(std::min(fields.size(), PayService::kLoggedFields));
    std::size_t shown = 0;
    for (const auto& [k, v] : fields) {
      if (shown == PayService::kLoggedFields || k.size() > left_) break;
      left_ -= k.size();
      // A field shown as it came is not copied on its way in.
      const MaskedField* masked = keepSecrets_ ? nullptr : maskOf(spec_, k);
      std::string maskedText;
      if (masked) maskedText = loggedValue(*masked, v);
      const std::string& logged = masked ? maskedText : v;
      if (logged.size() <= left_) {
        left_ -= logged.size();
        out[k] = masked ? std::move(maskedText) : v;
      } else {
        out[k] = sizeMarker(v);
      }
      ++shown;
    }
    if (shown < fields.size())
      entry[std::string(name) + "LeftOut"] = fields.size() - shown;
    return out;
  }

  platform::Value names(const std::vector<std::string>& names) {
    platform::Value out = platform::Value::array();
    out.get_ref<platform::Value::array_t&>().reserve(std::min(names.size(), PayService::kLoggedFields));
    for (const auto& n : names) {
      if (out.size() == PayService::kLoggedFields || n.size() > left_) break;
      left_ -= n.size();
      out.push_back(n);
    }
    return out;
  }

 private:
  bool keepSecrets_;
  const ActionSpec* spec_;
  std::size_t left_ = PayService::kLoggedEntryBytes;
};

namespace {

Answer refusal(std::string action, std::string_view code, std::string desc) {
  Answer a;
  a.action = std::move(action);
  a.respCode = std::string(code);
  a.respDesc = std::move(desc);
  return a;
}

}  // namespace

namespace {

// "yyyyMMddHHmmss" (digits only) read as a time of UTC: seconds since the
// epoch. The fields are not checked; a month of 13 reads as the next
// year's January.
std::int64_t wallSeconds(const std::string& digits) {
  auto number = [&](std::size_t at, std::size_t length) {
    std::int64_t n = 0;
    for (std::size_t i = at; i < at + length; ++i) n = n * 10 + (digits[i] - '0');
    return n;
  };
  std::int64_t year = number(0, 4);
  const std::int64_t month = number(4, 2);
  const std::int64_t day = number(6, 2);
  year += (month - 1) / 12;
  const std::int64_t m = (month - 1) % 12 + 1;
  // Days since 1970-01-01 of the proleptic Gregorian calendar.
  const std::int64_t y = m <= 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + number(8, 2) * 3600 + number(10, 2) * 60 + number(12, 2);
}

}  // namespace

namespace {

// The instant a text of 14 digits reads as in the zone (requestInstant).
std::optional<double> readInstant(const std::string& text, const std::string& timeZone) {
  // The instant whose time in the zone reads as the text: the time read
  // as UTC, less the zone's offset from UTC there, found by formatting (a
  // parse with a formatter costs several times as much). The first guess
  // is a day after the latest instant the text could be (no zone is more
  // than 14 hours off UTC), and its offset mostly the one at the instant;
  // when the offset changes between them, a step or two more find it. A
  // time the zone shows twice (as its clocks go back) is so read as the
  // later one, as the formatter's parse reads it. A text that only reads
  // as a date by rolling over (the 31st of April), or a time the zone
  // skips, never comes out of the formatter: not a date and time.
  const std::int64_t wall = wallSeconds(text);
  double instant = static_cast<double>(wall + 24 * 60 * 60);
  for (int step = 0; step < 4; ++step) {
    const std::string shown = platform::formatDate(instant, "yyyyMMddHHmmss", timeZone);
    if (shown == text) return instant;
    if (shown.size() != text.size() || shown.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    instant += static_cast<double>(wall - wallSeconds(shown));
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> requestInstant(const std::string& transDate, const std::string& transTime,
                                     const std::string& timeZone) {
  if (transDate.size() != 8 || transTime.size() != 6) return std::nullopt;
  const std::string text = transDate + transTime;
  if (text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // Requests come many to a second, and the reading depends on the text
  // and the zone alone: each thread keeps the last it made, and the same
  // text in the same zone is not formatted again.
  struct LastRead {
    std::string text;
    std::string timeZone;
    std::optional<double> instant;
  };
  thread_local LastRead last;
  if (text != last.text || timeZone != last.timeZone) last = {text, timeZone, readInstant(text, timeZone)};
  return last.instant;
}

PayService::PayService(Model& model, std::unique_ptr<PrivateKey> passwordKey,
                       std::unique_ptr<PrivateKey> pinKey)
    : model_(model), passwordKey_(std::move(passwordKey)), pinKey_(std::move(pinKey)) {
  model_.codes().setTextMessageSink([this](const MobileMac& sent) { outbox_.deliver(sent); });
}

PayService::~PayService() { model_.codes().setTextMessageSink({}); }

// One request on its way through the stages of PayService::work.
struct PayService::Request {
  Request(const std::string* xml, bool answers, bool keepSecrets)
      : xml(xml), answers(answers), keepSecrets(keepSecrets) {}

  const std::string* xml;
  // False while a fault answers instead: the request is read and logged,
  // and its action does not run.
  bool answers;
  bool keepSecrets;
  // Room for what a stage or an action mostly notes, and the log's number.
  platform::Value entry = reservedObject(kEntryMembers);
  Answer answer;
  ParseResult parsed;
  const Envelope* envelope = nullptr;
  const ActionSpec* spec = nullptr;  // nothing: an action the server does not know
  std::optional<LogBudget> budget;
  std::optional<ActionContext> context;
  std::string phone;
  std::optional<double> sentAt;
  // What a request that may be a repeat asks for (materialDigests).
  MaterialDigests material;
  // The request only asks what became of the payment or withdrawal its
  // numbering names (isEnquiry).
  bool enquiry = false;
  // The numbering of the payment or withdrawal, built once its member is
  // known (from the session).
  std::optional<Numbering> numbering;
  // The verdict on the request as a repeat, once a first answer was found
  // for its numbering (answerIfRepeat); it answers the request.
  std::optional<RepeatVerdict> repeat;
  // The answer's text, once it was kept as its numbering's first answer:
  // the same text is sent.
  std::optional<std::string> answerText;

  void refuse(std::string_view code, std::string desc) {
    answer = refusal(envelope ? envelope->action : parsed.action, code, std::move(desc));
    answerText.reset();
  }
};

HttpReply PayService::handle(const std::string* requestXml) {
  const std::uint64_t entered = faults_.enter();
  struct Leave {
    Faults& faults;
    ~Leave() { faults.leave(); }
  } leave{faults_};

  const TakenFault taken = faults_.take(requestXml ? actionNamedIn(*requestXml) : std::string());
  const Fault fault = taken.fault;
  if (fault == Fault::Hang) {
    // Held until the test lets it go (then answered as usual) or the
    // server stops.
    if (!faults_.hang(entered)) return HttpReply{503, "shutting down", "text/plain"};
  }
  WorkGate::Turn turn(*gate_);
  Request r(requestXml, fault == Fault::None || fault == Fault::Hang, model_.requestLog().keepSecrets());
  if (fault != Fault::None) r.entry["fault"] = faultName(fault);
  try {
    work(r);
  } catch (const StateBusy&) {
    // The state held elsewhere (an outside `sqlite3` writing) longer than
    // the bank waits: the request's transaction never began, or was
    // dropped, and nothing moved. Crowded, not failed: the client may send
    // it again.
    r.entry["problem"] = "the state was held elsewhere too long";
    r.repeat.reset();
    r.refuse(codes::kCrowded, "系统繁忙，未扣款，请稍后重试");
  }

  std::string action = platform::stringOf(r.entry, "action");
  if (!r.answer.respCode.empty()) {
    r.entry["respCode"] = r.answer.respCode;
    r.entry["respDesc"] = cutText(r.answer.respDesc, kLoggedNameBytes);
  }
  model_.requestLog().log(std::move(r.entry));

  switch (fault) {
    case Fault::Http500:
      return HttpReply{500, "<html><body>Internal Server Error</body></html>", "text/html"};
    case Fault::MalformedXml:
      // Cut off in the middle: not well-formed.
      return HttpReply{
          200, "<RLPay application=\"" + action + ".Rsp\"><respCode>0000</respCode><respDesc>",
          "text/xml; charset=UTF-8"};
    case Fault::Raw:
      return HttpReply{200, taken.rawBody, "text/xml; charset=UTF-8"};
    default:
      if (r.repeat && r.repeat->differing.empty())
        return HttpReply{200, r.repeat->firstAnswer, "text/xml; charset=UTF-8"};
      if (r.answerText) return HttpReply{200, std::move(*r.answerText), "text/xml; charset=UTF-8"};
      return HttpReply{200, serializeAnswer(r.answer), "text/xml; charset=UTF-8"};
  }
}

// The stages a request goes through, in turn, each over what the action
// table says of its action; the first that answers the request ends its
// way.
void PayService::work(Request& r) {
  static constexpr Stage (PayService::*kStages[])(Request&) = {
      &PayService::parse,
      &PayService::checkSignature,
      &PayService::logFields,
      &PayService::checkShopSignature,
      &PayService::answerRepeatAhead,
      &PayService::readSecretsAhead,
      &PayService::leaveToFault,
      &PayService::knownAction,
      &PayService::checkTime,
      &PayService::prepareAhead,
      &PayService::transact,
  };
  for (auto stage : kStages) {
    if ((this->*stage)(r) == Stage::Answered) return;
  }
}

PayService::Stage PayService::parse(Request& r) {
  if (!r.xml) {
    r.entry["problem"] = "the form has no requestXml field";
    r.refuse(codes::kMalformed, "报文格式错误: 缺少 requestXml");
    return Stage::Answered;
  }
  r.parsed = parseEnvelope(*r.xml);
  r.entry["action"] = cutText(r.parsed.action, kLoggedNameBytes);
  if (!r.parsed.envelope) {
    r.entry["bytes"] = r.xml->size();
    r.entry["problem"] = cutText(r.parsed.problem, kLoggedNameBytes);
    r.refuse(codes::kMalformed, "报文格式错误: " + r.parsed.problem);
    return Stage::Answered;
  }
  r.envelope = &*r.parsed.envelope;
  r.spec = findAction(r.envelope->action);
  r.context.emplace(ActionContext{*r.envelope, model_, std::nullopt, {}, std::nullopt});
  r.context->noCardKey = noCardKey_.get();
  r.context->log = &r.entry;
  const std::string* phone = r.envelope->attribute("phone");
  r.phone = phone ? *phone : "";
  r.sentAt = requestInstant(r.context->field("transDate"), r.context->field("transTime"), timeZone_);
  return Stage::GoOn;
}

// Nothing of a request that is not signed is believed, decrypted or kept:
// it is logged by its action and size.
PayService::Stage PayService::checkSignature(Request& r) {
  if (!checkOuterSignature(*r.xml, *r.envelope)) {
    r.entry["signature"] = "bad";
    r.entry["bytes"] = r.xml->size();
    r.refuse(codes::kBadSignature, "签名校验失败");
    return Stage::Answered;
  }
  r.entry["signature"] = "ok";
  return Stage::GoOn;
}

// A request of an action the server does not serve is logged by its
// action and size: which of its fields carry a card, a code or an identity
// number only its action's row could say (an unknown action's fields are
// anyone's guess, a misspelt booking's travellers among them), and none is
// read. A test that asks for the secrets (RequestLog::keepSecrets) has its
// fields as they came.
PayService::Stage PayService::logFields(Request& r) {
  r.budget.emplace(r.keepSecrets, r.spec);
  if ((!r.spec || !r.spec->handler) && !r.keepSecrets) {
    r.entry["bytes"] = r.xml->size();
    return Stage::GoOn;
  }
  r.entry["attributes"] = r.budget->fields(r.envelope->attributes, r.entry, "attributes");
  r.entry["fields"] = r.budget->fields(r.envelope->fields, r.entry, "fields");
  return Stage::GoOn;
}

// The shop's inner signature, of an action that carries one, before
// anything of the request is decrypted.
PayService::Stage PayService::checkShopSignature(Request& r) {
  if (!r.spec || !r.spec->shopSigned) return Stage::GoOn;
  std::optional<InnerSignatureCheck> inner = checkInnerSignature(*r.envelope);
  r.entry["innerSignature"] = !inner ? "missing" : inner->ok ? "ok" : "bad";
  if (inner) r.entry["innerSignedKeys"] = r.budget->names(inner->signedKeys);
  if (inner && inner->ok) return Stage::GoOn;
  r.refuse(codes::kBadInnerSignature, "商城签名校验失败");
  return Stage::Answered;
}

// Whether a first answer is kept for the request's numbering, and if so
// the verdict on the request as its repeat, made once: the first answer
// when it asks for what the first sending asked, else a refusal of its
// own. The member (context.user) is known by now.
PayService::Stage PayService::answerIfRepeat(Request& r) {
  if (!r.numbering) r.numbering = numberOf(r.spec, *r.context);
  r.repeat = repeatVerdict(model_, *r.numbering, r.material);
  if (!r.repeat) return Stage::GoOn;
  r.entry["session"] = r.context->user->mobileNo;
  r.entry["repeat"] = true;
  if (r.repeat->differing.empty()) return Stage::Answered;  // with the first answer (handle)
  platform::Value differing = platform::Value::array();
  for (const auto& name : r.repeat->differing) differing.push_back(name);
  r.entry["repeatDiffers"] = differing;
  r.refuse(codes::kRepeatDiffers, "重复交易的内容与原交易不符，请核对后重新发起交易");
  return Stage::Answered;
}

// A payment or withdrawal sent again, by the member it was made by (a live
// session of theirs) and in time, is answered with its first answer before
// anything of it is decrypted or compared: its password, PIN and code were
// the first sending's business, and a repeat counts no try. A repeat that
// asks for something else than the first sending is refused as early,
// nothing decrypted, moved or counted. An enquiry (isEnquiry) about a
// numbering with a first answer is answered here alike. The session and
// the answer are only read here (briefly taking the state), and the
// numbering built here is the request's from then on. A first answer,
// once kept, is never changed, so one found here settles the request;
// finding none settles nothing while the state is not held: a copy sent
// at once may be answered meanwhile. So whatever is not answered here goes
// the whole way, and looks for its first answer again inside the
// transaction (transact), where an enquiry that finds none is refused as
// never received.
PayService::Stage PayService::answerRepeatAhead(Request& r) {
  if (!r.spec || r.spec->repeats == RepeatKind::None) return Stage::GoOn;
  r.material = materialDigests(model_, *r.spec, *r.envelope);
  r.enquiry = isEnquiry(r.spec, *r.envelope);
  if (r.enquiry) r.entry["enquiry"] = true;
  if (!r.answers || !r.spec->needsSession) return Stage::GoOn;
  const std::string* token = r.envelope->attribute("token");
  if (!r.sentAt || std::fabs(*r.sentAt - model_.now()) > kRequestWindowSeconds || !token) return Stage::GoOn;
  ActionContext& context = *r.context;
  context.user = model_.users().session(r.phone, *token);
  if (!context.user) return Stage::GoOn;  // refused inside the transaction
  if (answerIfRepeat(r) == Stage::Answered) return Stage::Answered;
  context.user.reset();  // read again inside the transaction
  return Stage::GoOn;
}

// The secrets the action takes (ActionSpec::secrets), read ahead of the
// state's lock: the login passwords are decrypted, and the one it checks
// compared with the account's (a comparison costs about a millisecond);
// its PIN block is decrypted. The action counts a password as a try when
// it checks it (and compares a code itself, under the state: a code's
// keyed digest costs microseconds). No other field is
// decrypted or compared as a secret, and the log keeps what was found out
// about a block, never whether it matched (nor the secrets themselves,
// unless a test asks).
PayService::Stage PayService::readSecretsAhead(Request& r) {
  // An enquiry's secrets, if it carries any, are not its business.
  if (!r.spec || r.enquiry) return Stage::GoOn;
  const ActionSecrets& taken = r.spec->secrets;
  const Envelope& envelope = *r.envelope;
  ActionContext& context = *r.context;
  const std::string transDate = context.field("transDate");
  const std::string transTime = context.field("transTime");
  platform::Value secrets = platform::Value::object();
  // The account a password or code is compared with: the number the
  // request names, or the phone's.
  const std::string owner = context.field("mobileNo").empty() ? r.phone : context.field("mobileNo");
  for (std::string_view name : {std::string_view("password"), std::string_view("newPassword")}) {
    const bool checked = taken.checksPassword && name == "password";
    if (!checked && name != taken.choosesPassword) continue;
    const std::string* value = envelope.field(name);
    if (!value || !looksEncrypted(*value)) continue;
    PasswordBlock block = readPasswordBlock(*passwordKey_, *value, transDate, transTime, r.phone);
    platform::Value verdict = {{"ok", block.ok}, {"problem", block.problem}};
    if (checked && block.ok && isMobileNumber(owner))
      context.compared = model_.users().comparePassword(owner, block.password);
    if (r.keepSecrets) {
      verdict["password"] = block.password;
      verdict["block"] = block.block;
    }
    secrets[std::string(name)] = verdict;
    context.passwords[std::string(name)] = std::move(block);
  }
  if (const std::string* value = envelope.field("cardPassword");
      taken.takesPin && value && looksEncrypted(*value)) {
    PinBlock block = readPinBlock(*pinKey_, *value, transDate, transTime, envelope.field("orderId"),
                                  envelope.field("cardInfo"));
    platform::Value verdict = {{"ok", block.ok},
                               {"mode", block.mode},
                               {"problem", block.problem},
                               {"pinLength", block.pin.size()},
                               {"accountIsOrder", block.ok && envelope.field("orderId") &&
                                                      block.account == *envelope.field("orderId")}};
    if (r.keepSecrets) {
      verdict["pin"] = block.pin;
      verdict["account"] = block.account;
      verdict["block"] = block.block;
    }
    secrets["cardPassword"] = verdict;
    context.pin = std::move(block);
  }
  if (!secrets.empty()) r.entry["secrets"] = secrets;
  return Stage::GoOn;
}

// While a fault answers instead (Request::answers), the request goes no
// further: it has been read and logged, and its action does not run.
PayService::Stage PayService::leaveToFault(Request& r) {
  return r.answers ? Stage::GoOn : Stage::Answered;
}

PayService::Stage PayService::knownAction(Request& r) {
  if (r.spec && r.spec->handler) return Stage::GoOn;
  r.refuse(codes::kUnknownAction, "不支持的交易: " + r.envelope->action);
  return Stage::Answered;
}

PayService::Stage PayService::checkTime(Request& r) {
  const double now = model_.now();
  if (r.sentAt && std::fabs(*r.sentAt - now) <= kRequestWindowSeconds) return Stage::GoOn;
  r.entry["problem"] = !r.sentAt ? "transDate/transTime is not a date and time"
                                 : "transDate/transTime is " + std::to_string(std::lround(*r.sentAt - now)) +
                                       " s from the server's clock (" + clockText(now, timeZone_) + ")";
  r.refuse(codes::kStaleRequest, "交易时间与服务器时间相差超过10分钟，请校准手机时间后重试");
  return Stage::Answered;
}

// The new password the action chooses is hashed, and the action's own
// secrets compared (ActionSpec::ahead), ahead of the state's lock too: no
// request waits for the state while another hashes.
PayService::Stage PayService::prepareAhead(Request& r) {
  if (r.enquiry) return Stage::GoOn;  // its action never runs
  ActionContext& context = *r.context;
  if (const std::string_view chooses = r.spec->secrets.choosesPassword; !chooses.empty()) {
    auto chosen = context.passwords.find(std::string(chooses));
    if (chosen != context.passwords.end() && chosen->second.ok)
      context.keptPasswords[chosen->first] = hashPassword(chosen->second.password);
  }
  if (r.spec->ahead) r.spec->ahead(context);
  return Stage::GoOn;
}

// From here on the request reads and changes the state as one transaction:
// the session, a repeat found now (a copy sent at once), a replay, the
// action, and what is remembered of it.
PayService::Stage PayService::transact(Request& r) {
  const Envelope& envelope = *r.envelope;
  ActionContext& context = *r.context;
  const double now = model_.now();
  Model::Transaction transaction(model_);
  if (r.spec->needsSession) {
    const std::string* token = envelope.attribute("token");
    context.user = model_.users().session(r.phone, token ? *token : "");
    if (!context.user) {
      r.entry["session"] = "none";
      r.refuse(codes::kSessionExpired, "登录已失效，请重新登录");
      return Stage::Answered;
    }
    r.entry["session"] = context.user->mobileNo;
  }
  if (answerIfRepeat(r) == Stage::Answered) return Stage::Answered;
  const Numbering& numbering = *r.numbering;
  // Any other request seen again is refused.
  if (model_.signatures().seenRequest(envelope.sign, now - kSeenSeconds)) {
    r.entry["replay"] = true;
    r.refuse(codes::kReplayedRequest, "重复的请求，请重新发起交易");
    return Stage::Answered;
  }
  // What the request is answered is kept as its numbering's first answer,
  // with the digests of what it asked for (none for an enquiry's refusal).
  auto keep = [&](const std::optional<MaterialDigests>& material) {
    model_.signatures().rememberRequest(envelope.sign, envelope.action, now - kSeenSeconds);
    if (numbering.kind == RepeatKind::Payment || numbering.kind == RepeatKind::Withdrawal) {
      std::string text = serializeAnswer(r.answer);
      if (numbering.kind == RepeatKind::Payment)
        model_.signatures().rememberPaymentAnswer(numbering.attempt, text, material);
      else
        model_.signatures().rememberWithdrawalAnswer(numbering.attempt, text, material);
      r.answerText = std::move(text);
    }
    transaction.commit();
  };
  if (r.enquiry) {
    if (!numbering.any()) {
      const bool ofPayment = r.spec->repeats == RepeatKind::Payment;
      r.entry["problem"] =
          ofPayment ? "an enquiry without orderId or transLogNo"
                    : "an enquiry whose transLogNo is not 6 digits or firstSentAt not 14";
      r.refuse(codes::kMalformed, ofPayment ? "报文格式错误: 查询缺少订单号或交易流水号"
                                            : "报文格式错误: 查询缺少交易流水号或首次发送时间");
      return Stage::Answered;
    }
    // Never received: the refusal settles the numbering (isEnquiry).
    r.refuse(codes::kNeverReceived, "银行未收到该笔交易，未扣款");
    keep(std::nullopt);
    return Stage::Answered;
  }
  creditDueGiftPacks(model_, now, timeZone_);
  r.answer = r.spec->handler(context);
  keep(r.material);
  return Stage::Answered;
}

HttpReply PayService::control(const std::string& commandText) {
  auto command = platform::parseJson(commandText);
  if (!command || !command->is_object()) return controlError("the command is not a JSON object");
  const ControlCommand* row = findControlCommand(*command);
  if (!row) return controlError("unknown command");
  const ControlContext bank{model_, timeZone_, faults_, outbox_};
  return row->answer(bank, *platform::member(*command, row->name), *command);
}

}  // namespace payserver
