#include "server/models/payment_journal.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/foundation/bytes.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"

using platform::Value;

namespace {

constexpr const char* kJournalLogTag = "payments";
// Longer names are not relied on: such an entry is named by a digest and
// read from its content alone.
constexpr std::size_t kLongestName = 200;

std::string encodePart(const std::string& part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : part) {
    if (std::isalnum(c) != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decodePart(std::string_view part) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c != '%') {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0) return std::nullopt;
      out += c;
      continue;
    }
    if (i + 2 >= part.size()) return std::nullopt;
    const int high = hexDigit(part[i + 1]);
    const int low = hexDigit(part[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The fields of the body, all of them: a reader of this version finds
// every one.
Value bodyOf(const PaymentInDoubt& p, const std::optional<PaymentOutcome>& outcome) {
  Value body = {{"action", p.action},         {"payer", p.payer},
                {"merchantId", p.merchantId}, {"orderId", p.orderId},
                {"transLogNo", p.transLogNo}, {"firstSentAt", p.firstSentAt},
                {"merchantName", p.merchantName}, {"amount", p.amount},
                {"payType", p.payType},       {"timeout", p.timeout}};
  if (outcome) body["outcome"] = Value{{"paid", outcome->paid}, {"text", outcome->text}};
  return body;
}

// Every field of the body is there with its type.
bool readBody(const Value& body, PaymentInDoubt& p, std::optional<PaymentOutcome>& outcome) {
  if (!body.is_object()) return false;
  for (const char* field : {"action", "payer", "merchantId", "orderId", "transLogNo", "firstSentAt",
                            "merchantName", "payType"}) {
    const Value* v = platform::member(body, field);
    if (!v || !v->is_string()) return false;
  }
  const Value* amount = platform::member(body, "amount");
  const Value* timeout = platform::member(body, "timeout");
  if (!amount || !amount->is_number_integer() || !timeout || !timeout->is_number()) return false;
  p.action = platform::stringOf(body, "action");
  p.payer = platform::stringOf(body, "payer");
  p.merchantId = platform::stringOf(body, "merchantId");
  p.orderId = platform::stringOf(body, "orderId");
  p.transLogNo = platform::stringOf(body, "transLogNo");
  p.firstSentAt = platform::stringOf(body, "firstSentAt");
  p.merchantName = platform::stringOf(body, "merchantName");
  p.payType = platform::stringOf(body, "payType");
  p.amount = amount->get<std::int64_t>();
  p.timeout = timeout->get<double>();
  if (const Value* told = platform::member(body, "outcome")) {
    const Value* paid = platform::member(*told, "paid");
    const Value* text = platform::member(*told, "text");
    if (!paid || !paid->is_boolean() || !text || !text->is_string()) return false;
    outcome = PaymentOutcome{paid->get<bool>(), text->get<std::string>(), Value::object()};
  }
  return true;
}

// The names of the files in the folder; none when it cannot be listed
// (a listing that fails part way gives what it found).
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

// What the name and the body tell of the payment agree.
bool sameNames(const PaymentInDoubt& a, const PaymentInDoubt& b) {
  return a.action == b.action && a.payer == b.payer && a.merchantId == b.merchantId &&
         a.orderId == b.orderId && a.transLogNo == b.transLogNo && a.firstSentAt == b.firstSentAt;
}

}  // namespace

std::string PaymentJournal::defaultFolder() {
  return platform::pathJoin(platform::libraryDirectory(), "PaymentsInDoubt");
}

PaymentJournal::PaymentJournal(std::string folder) : folder_(std::move(folder)) {}

std::string PaymentJournal::fileName(const PaymentInDoubt& p) {
  std::string name;
  for (const std::string* part : {&p.action, &p.payer, &p.merchantId, &p.orderId, &p.transLogNo, &p.firstSentAt}) {
    if (!name.empty()) name += '_';
    name += encodePart(*part);
  }
  // A key with an empty action would read as no name at all.
  if (name.size() > kLongestName || p.action.empty())
    return "h" + platform::bytes::hexEncode(platform::bytes::sha256(p.key())) + kSuffix;
  return name + kSuffix;
}

std::optional<PaymentInDoubt> PaymentJournal::fromFileName(const std::string& name) {
  const std::string_view suffix = kSuffix;
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return std::nullopt;
  const std::string_view stem = std::string_view(name).substr(0, name.size() - suffix.size());
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = stem.find('_', from);
    auto part = decodePart(stem.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (!part) return std::nullopt;
    parts.push_back(std::move(*part));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  if (parts.size() != 6 || parts[0].empty()) return std::nullopt;
  PaymentInDoubt p;
  p.action = parts[0];
  p.payer = parts[1];
  p.merchantId = parts[2];
  p.orderId = parts[3];
  p.transLogNo = parts[4];
  p.firstSentAt = parts[5];
  return p;
}

std::string PaymentJournal::contentOf(const PaymentInDoubt& payment, const std::optional<PaymentOutcome>& outcome) {
  const std::string body = bodyOf(payment, outcome).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return std::string(kHeaderTag) + " " + std::to_string(kVersion) + " " +
         platform::bytes::hexEncode(platform::bytes::sha256(body)) + "\n" + body;
}

PaymentJournal::Entry PaymentJournal::read(const std::string& file, const std::optional<std::string>& content) {
  Entry entry;
  entry.file = file;
  const auto named = fromFileName(file);
  if (named) entry.payment = *named;
  auto unreadable = [&](std::string why) {
    if (!named) entry.payment = PaymentInDoubt{};
    entry.payment.unreadable = std::move(why);
    entry.outcome.reset();
    return entry;
  };
  if (!content) return unreadable("the file cannot be read");
  const std::size_t eol = content->find('\n');
  if (eol == std::string::npos) return unreadable("no header line (cut short?)");
  const std::vector<std::string> header = platform::text::split(content->substr(0, eol), " ");
  if (header.size() != 3 || header[0] != kHeaderTag) return unreadable("not an entry's header");
  const std::string& version = header[1];
  if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos)
    return unreadable("no version in the header");
  const std::string body = content->substr(eol + 1);
  const bool intact = platform::bytes::hexEncode(platform::bytes::sha256(body)) == header[2];
  if (version != std::to_string(kVersion)) {
    // A later version's body is read for what the user may be told, when
    // it is intact and names the same payment; the entry is not ours to
    // settle from it.
    auto parsed = intact ? platform::parseJson(body) : std::nullopt;
    unreadable(version.size() > 3 || std::stoi(version) > kVersion ? "a later version (" + version + ") of the journal"
                                                                  : "an unknown version (" + version + ") of the journal");
    if (parsed && named) {
      const Value& v = *parsed;
      if (const Value* amount = platform::member(v, "amount"); amount && amount->is_number_integer())
        entry.payment.amount = amount->get<std::int64_t>();
      if (const Value* name = platform::member(v, "merchantName"); name && name->is_string())
        entry.payment.merchantName = name->get<std::string>();
    }
    return entry;
  }
  if (!intact) return unreadable("damaged (its digest does not match)");
  auto parsed = platform::parseJson(body);
  PaymentInDoubt whole;
  std::optional<PaymentOutcome> outcome;
  if (!parsed || !readBody(*parsed, whole, outcome)) return unreadable("its body is not a whole record");
  if (named && !sameNames(whole, *named)) return unreadable("its name and its body name different payments");
  entry.payment = std::move(whole);
  entry.outcome = std::move(outcome);
  return entry;
}

std::vector<PaymentJournal::Entry> PaymentJournal::load() const {
  std::vector<Entry> entries;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder_, ec)) return entries;
  std::vector<std::string> names;
  for (const auto& name : namesIn(folder_)) {
    if (name.starts_with(".") && name.find(".tmp-") != std::string::npos) {
      ORIN_LOG(Info, kJournalLogTag, "removed an unfinished write of the payments in doubt: " + name);
      platform::removeItem(platform::pathJoin(folder_, name));
      continue;
    }
    if (name.ends_with(kSuffix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    entries.push_back(read(name, platform::readFile(platform::pathJoin(folder_, name))));
    const auto& entry = entries.back();
    if (!entry.payment.unreadable.empty())
      ORIN_LOG(Warning, kJournalLogTag, "the payment in doubt " + name + " cannot be read whole (" +
                                     entry.payment.unreadable + "); it is kept as it is");
  }
  // Oldest first: a withdrawal by its first sending, the others by their
  // log numbers.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.payment.firstSentAt, a.payment.transLogNo) <
           std::tie(b.payment.firstSentAt, b.payment.transLogNo);
  });
  return entries;
}

bool PaymentJournal::write(const PaymentInDoubt& payment, const std::optional<PaymentOutcome>& outcome,
                           const std::string& file) const {
  if (!platform::isDirectory(folder_) && !platform::createDirectories(folder_)) {
    ORIN_LOG(Error, kJournalLogTag, "the folder of the payments in doubt cannot be made: " + folder_);
    return false;
  }
  const std::string name = file.empty() ? fileName(payment) : file;
  if (!platform::writeFileAtomically(platform::pathJoin(folder_, name), contentOf(payment, outcome))) {
    ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + name + " could not be written");
    return false;
  }
  return true;
}

bool PaymentJournal::remove(const std::string& file) const {
  const std::string path = platform::pathJoin(folder_, file);
  if (!platform::fileExists(path)) return true;
  if (platform::removeItem(path)) return true;
  ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + file + " could not be removed");
  return false;
}

bool PaymentJournal::holdsLogNumber(const std::string& folder, const std::string& number) {
  for (const auto& name : namesIn(folder)) {
    auto named = fromFileName(name);
    if (named && named->transLogNo == number) return true;
  }
  return false;
}
