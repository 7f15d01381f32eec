#include "server/models/payment_journal.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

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

PaymentJournal::FileGate& fileGate() {
  static PaymentJournal::FileGate gate;
  return gate;
}

// The operation may go (the tests' gate lets it, or there is none).
bool mayOperate(std::string_view operation, const std::string& file) {
  const auto& gate = fileGate();
  return !gate || gate(operation, file);
}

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
Value bodyOf(const PaymentInDoubt& p, const std::optional<PaymentOutcome>& outcome, bool seen) {
  Value body = Value::object();
  for (const auto& field : kPaymentName) body[field.stored] = p.*field.member;
  for (const auto& field : kPaymentDetails)
    std::visit([&](auto member) { body[field.stored] = p.*member; }, field.member);
  body["asked"] = p.asked;
  if (p.referred) body["referred"] = true;
  if (outcome) body["outcome"] = Value{{"paid", outcome->paid}, {"text", outcome->text}};
  if (seen) body["seen"] = true;
  return body;
}

// An optional true-or-false member: false when it is not there; nothing
// when it is there as anything else.
std::optional<bool> readFlag(const Value& body, const char* name) {
  const Value* v = platform::member(body, name);
  if (!v) return false;
  if (!v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// A body's field into its member, when it is there with its type.
template <class T>
bool readField(const Value& body, const char* stored, T PaymentInDoubt::*member, PaymentInDoubt& p) {
  const Value* v = platform::member(body, stored);
  bool ofItsKind = false;
  if constexpr (std::is_same_v<T, std::string>) {
    ofItsKind = v && v->is_string();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    ofItsKind = v && v->is_number_integer();
  } else {
    ofItsKind = v && v->is_number();
  }
  if (!ofItsKind) return false;
  p.*member = v->get<T>();
  return true;
}

// What else the request asked: texts of the fields its kind asks for.
bool readAsked(const Value& body, PaymentInDoubt& p) {
  const Value* asked = platform::member(body, "asked");
  if (!asked || !asked->is_object()) return false;
  const auto& kinds = p.kind().asked;
  for (auto it = asked->begin(); it != asked->end(); ++it) {
    const std::string& field = it.key();
    const bool listed = std::find(kinds.begin(), kinds.end(), field) != kinds.end();
    if (!listed || !it->is_string()) return false;
  }
  p.asked = *asked;
  return true;
}

// Every field of the body of its version is there with its type.
bool readBody(const Value& body, int version, PaymentInDoubt& p, std::optional<PaymentOutcome>& outcome,
              bool& seen) {
  if (!body.is_object()) return false;
  for (const auto& field : kPaymentName) {
    if (!readField(body, field.stored, field.member, p)) return false;
  }
  for (const auto& field : kPaymentDetails) {
    if (!std::visit([&](auto member) { return readField(body, field.stored, member, p); }, field.member)) return false;
  }
  if (version >= 2 && !readAsked(body, p)) return false;
  const auto referred = readFlag(body, "referred");
  const auto seenFlag = readFlag(body, "seen");
  if (!referred || !seenFlag) return false;
  p.referred = *referred;
  seen = *seenFlag;
  if (const Value* told = platform::member(body, "outcome")) {
    const Value* paid = platform::member(*told, "paid");
    const Value* text = platform::member(*told, "text");
    if (!paid || !paid->is_boolean() || !text || !text->is_string()) return false;
    outcome = PaymentOutcome{paid->get<bool>(), text->get<std::string>(), Value::object()};
  }
  return true;
}

// The names of the files in the folder, and why they are not all of them
// (empty when they are): a folder that cannot be listed, or a listing that
// failed part way (what it found is kept).
std::vector<std::string> namesIn(const std::string& folder, std::string* failed = nullptr) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec && failed) *failed = ec.message();
  return names;
}

// A temporary file of a write (writeFileAtomically's).
bool isTemporary(const std::string& name) { return name.starts_with(".") && name.find(".tmp-") != std::string::npos; }

// Why what has an entry's name is not read as one, when it is neither a
// regular file nor a link that leads to one; empty when it is.
std::string notAFile(const std::string& path) {
  using std::filesystem::file_type;
  std::error_code ec;
  const file_type type = std::filesystem::symlink_status(path, ec).type();
  if (type == file_type::regular) return {};
  if (type == file_type::symlink) {
    const file_type target = std::filesystem::status(path, ec).type();
    if (target == file_type::regular) return {};
    return target == file_type::directory ? "a link to a folder in its place" : "a link to no file in its place";
  }
  return type == file_type::directory ? "a folder in its place" : "neither a file nor a folder in its place";
}

// A name of the payment's own that only its entry's content reads: its
// key's digest, and a number where the payment has more than one entry.
std::string contentOnlyName(const PaymentInDoubt& p, int number) {
  std::string name = "h" + platform::bytes::hexEncode(platform::bytes::sha256(p.key()));
  if (number > 0) name += "-" + std::to_string(number);
  return name + PaymentJournal::kSuffix;
}

}  // namespace

std::string PaymentJournal::defaultFolder() {
  return platform::pathJoin(platform::libraryDirectory(), "PaymentsInDoubt");
}

PaymentJournal::PaymentJournal(std::string folder) : folder_(std::move(folder)) {}

std::string PaymentJournal::fileName(const PaymentInDoubt& p) {
  std::string name;
  for (const auto& field : kPaymentName) {
    if (&field != kPaymentName) name += '_';
    name += encodePart(p.*field.member);
  }
  // A key with an empty action would read as no name at all.
  if (name.size() > kLongestName || p.action.empty()) return contentOnlyName(p, 0);
  return name + kSuffix;
}

std::optional<PaymentInDoubt> PaymentJournal::fromFileName(const std::string& name) {
  const std::string_view suffix = kSuffix;
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return std::nullopt;
  const std::string_view stem = std::string_view(name).substr(0, name.size() - suffix.size());
  PaymentInDoubt p;
  std::size_t from = 0;
  for (const auto& field : kPaymentName) {
    // Every part but the last ends at a "_"; the last at the suffix.
    const bool last = &field == std::end(kPaymentName) - 1;
    const std::size_t at = stem.find('_', from);
    if (last != (at == std::string_view::npos)) return std::nullopt;
    auto part = decodePart(stem.substr(from, last ? std::string_view::npos : at - from));
    if (!part) return std::nullopt;
    p.*field.member = std::move(*part);
    from = at + 1;
  }
  if (p.action.empty()) return std::nullopt;
  // A tool that folds case may have renamed the entry: its action is the
  // kind's, however spelt.
  if (const PayKind* kind = payKindNamed(p.action)) p.action = std::string(kind->action);
  return p;
}

std::string PaymentJournal::contentOf(const PaymentInDoubt& payment, const std::optional<PaymentOutcome>& outcome,
                                     bool seen) {
  const std::string body = bodyOf(payment, outcome, seen).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
  const bool known = version == std::to_string(kVersion) || version == "1";
  if (!known) {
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
  bool seen = false;
  if (!parsed || !readBody(*parsed, std::stoi(version), whole, outcome, seen))
    return unreadable("its body is not a whole record");
  // The body, sealed by its digest, says what the payment is; the name
  // only found it.
  entry.payment = std::move(whole);
  entry.outcome = std::move(outcome);
  entry.seen = seen;
  return entry;
}

PaymentJournal::Contents PaymentJournal::load() const {
  Contents contents;
  std::error_code ec;
  const auto status = std::filesystem::status(folder_, ec);
  if (status.type() == std::filesystem::file_type::not_found) return contents;
  if (ec || status.type() != std::filesystem::file_type::directory) {
    contents.unreadable = ec ? ec.message() : "something that is not a folder has its place";
    ORIN_LOG(Error, kJournalLogTag, "the folder of the payments in doubt cannot be read: " + contents.unreadable);
    return contents;
  }
  if (!mayOperate("list", {})) {
    contents.unreadable = "the folder cannot be listed";
    ORIN_LOG(Error, kJournalLogTag, "the folder of the payments in doubt cannot be read: " + contents.unreadable);
    return contents;
  }
  std::vector<std::string> names;
  for (const auto& name : namesIn(folder_, &contents.unreadable)) {
    const std::string path = platform::pathJoin(folder_, name);
    if (isTemporary(name)) {
      // Only a regular file is an unfinished write of the journal's own.
      if (!platform::isRegularFile(path)) {
        ORIN_LOG(Warning, kJournalLogTag, "left alone in the folder of the payments in doubt, not a file of its own: " + name);
      } else if (mayOperate("remove", name) && platform::removeRegularFile(path)) {
        ORIN_LOG(Info, kJournalLogTag, "removed an unfinished write of the payments in doubt: " + name);
      }
      continue;
    }
    if (name.ends_with(kSuffix)) names.push_back(name);
  }
  if (!contents.unreadable.empty())
    ORIN_LOG(Error, kJournalLogTag, "the folder of the payments in doubt cannot be listed whole: " + contents.unreadable);
  std::sort(names.begin(), names.end());
  auto& entries = contents.entries;
  for (const auto& name : names) {
    const std::string path = platform::pathJoin(folder_, name);
    const bool foreign = !platform::isRegularFile(path);
    // A link is read through when it leads to a file; what is in an
    // entry's place otherwise cannot be read.
    const std::string inPlace = foreign ? notAFile(path) : std::string();
    const auto content = inPlace.empty() && mayOperate("read", name) ? platform::readFile(path) : std::nullopt;
    entries.push_back(read(name, content));
    auto& entry = entries.back();
    entry.foreign = foreign;
    if (!inPlace.empty()) entry.payment.unreadable = inPlace;
    if (foreign) {
      ORIN_LOG(Warning, kJournalLogTag, "the payment in doubt " + name + " is not a file of the journal's own (" +
                                         (inPlace.empty() ? std::string("a link to a file") : inPlace) +
                                         "); it is read and kept as it is");
    }
    if (!entry.payment.unreadable.empty()) {
      ORIN_LOG(Warning, kJournalLogTag, "the payment in doubt " + name + " cannot be read whole (" +
                                         entry.payment.unreadable + "); it is kept as it is");
    } else if (auto named = fromFileName(name); named && !named->sameName(entry.payment)) {
      ORIN_LOG(Info, kJournalLogTag, "the payment in doubt " + name +
                                      " is named otherwise than its body says; its body is taken");
    }
  }
  // Oldest first: a withdrawal by its first sending, the others by their
  // log numbers.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.payment.firstSentAt, a.payment.transLogNo) <
           std::tie(b.payment.firstSentAt, b.payment.transLogNo);
  });
  return contents;
}

std::optional<std::string> PaymentJournal::add(const PaymentInDoubt& payment,
                                               const std::optional<PaymentOutcome>& outcome) const {
  return addContent(payment, contentOf(payment, outcome));
}

std::optional<std::string> PaymentJournal::addSeen(const PaymentInDoubt& payment) const {
  return addContent(payment, contentOf(payment, std::nullopt, true));
}

std::optional<std::string> PaymentJournal::addContent(const PaymentInDoubt& payment, const std::string& content) const {
  if (!platform::isDirectory(folder_) && !platform::createDirectories(folder_)) {
    ORIN_LOG(Error, kJournalLogTag, "the folder of the payments in doubt cannot be made: " + folder_);
    return std::nullopt;
  }
  if (!mayOperate("add", fileName(payment))) {
    ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + fileName(payment) + " could not be written");
    return std::nullopt;
  }
  // Its own name, unless something has it already (a copy of an entry,
  // another version's entry of the same payment): then a name of its own.
  constexpr int kNamesTried = 100;
  for (int number = 0; number < kNamesTried; ++number) {
    const std::string name = number == 0 ? fileName(payment) : contentOnlyName(payment, number);
    const auto written = platform::writeNewFileAtomically(platform::pathJoin(folder_, name), content);
    if (written == platform::NewFile::Written) return name;
    if (written == platform::NewFile::Failed) break;
  }
  ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + fileName(payment) + " could not be written");
  return std::nullopt;
}

bool PaymentJournal::write(const std::string& file, const PaymentInDoubt& payment,
                           const std::optional<PaymentOutcome>& outcome) const {
  return rewrite(file, contentOf(payment, outcome));
}

bool PaymentJournal::markSeen(const std::string& file, const PaymentInDoubt& payment) const {
  return rewrite(file, contentOf(payment, std::nullopt, true));
}

bool PaymentJournal::rewrite(const std::string& file, const std::string& content) const {
  if (!mayOperate("write", file)) {
    ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + file + " could not be written");
    return false;
  }
  const std::string path = platform::pathJoin(folder_, file);
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(path, ec).type();
  bool written = false;
  if (type == std::filesystem::file_type::regular) {
    written = platform::writeFileAtomically(path, content);
  } else if (!ec && type == std::filesystem::file_type::not_found) {
    // Gone meanwhile: written anew, over nothing that came since.
    written = platform::writeNewFileAtomically(path, content) == platform::NewFile::Written;
  } else {
    // A link or a folder has taken its place: never renamed over.
    ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + file + " is not a file of the journal's own; it is "
                                                                     "not written");
    return false;
  }
  if (!written) ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + file + " could not be written");
  return written;
}

bool PaymentJournal::remove(const std::string& file) const {
  if (mayOperate("remove", file) && platform::removeRegularFile(platform::pathJoin(folder_, file))) return true;
  ORIN_LOG(Error, kJournalLogTag, "the payment in doubt " + file + " could not be removed");
  return false;
}

void PaymentJournal::setFileGateForTests(FileGate gate) { fileGate() = std::move(gate); }

bool PaymentJournal::holdsLogNumber(const std::string& folder, const std::string& number) {
  // Off the main thread: no gate, no log, nothing removed or written.
  for (const auto& name : namesIn(folder)) {
    if (isTemporary(name) || !name.ends_with(kSuffix)) continue;
    if (auto named = fromFileName(name); named && named->transLogNo == number) return true;
    // Its body, through a link too; an entry that cannot be read whole is
    // known by its name (above).
    const Entry entry = read(name, platform::readFile(platform::pathJoin(folder, name)));
    if (entry.payment.transLogNo == number) return true;
  }
  return false;
}
