// The journal of payments in doubt, as the launch reads its folder: an
// entry's file name (what names the payment at the bank) and its content
// (the header line with the version and the body's digest, then the JSON
// body), whatever a damaged, cut or foreign file holds.
//
// Input: byte 0 the length of the file name, that many bytes of the name,
// then the file's content.
//
// Besides never failing, the reader must hold to what the journal relies
// on:
// - what it keeps of an entry is no larger than the entry (its name and
//   content), and an entry that cannot be read whole keeps what its name
//   tells, no outcome, and says why;
// - an entry read whole is the payment its body names (the name only
//   found it), and written again (contentOf) reads back whole and equal,
//   under its name and under the name the journal gives it; that content
//   with a byte of its body changed, or cut short, no longer reads whole;
// - a name read (fromFileName) is the name the journal gives that payment
//   (fileName) when its parts are written as fileName writes them (but
//   for the case of an action that names a kind of payment, which is read
//   as the kind's), and the name fileName gives reads back to the same
//   payment.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/log.h"
#include "server/models/payment_journal.h"

namespace {

bool sameRecord(const PaymentJournal::Entry& a, const PaymentJournal::Entry& b) {
  if (!a.payment.sameName(b.payment) || a.payment.key() != b.payment.key() ||
      a.payment.amount != b.payment.amount || a.payment.merchantName != b.payment.merchantName ||
      a.payment.payType != b.payment.payType || a.payment.timeout != b.payment.timeout ||
      a.payment.referred != b.payment.referred || a.seen != b.seen || a.outcome.has_value() != b.outcome.has_value())
    return false;
  return !a.outcome || (a.outcome->paid == b.outcome->paid && a.outcome->text == b.outcome->text);
}

bool whole(const PaymentJournal::Entry& entry) { return entry.payment.unreadable.empty(); }

// An entry that cannot be read whole: it says why, has no outcome, and
// keeps what its name tells (nothing of a name that is not an entry's).
void checkUnreadable(const PaymentJournal::Entry& entry, const std::optional<PaymentInDoubt>& named) {
  if (entry.payment.unreadable.empty() || entry.outcome) std::abort();
  if (named ? !entry.payment.sameName(*named) : !entry.payment.action.empty()) std::abort();
}

// The name as fileName writes a payment's parts: letters and digits as
// they are, every other byte as %XX in capitals, no longer than the
// journal relies on.
bool writtenAsFileNameWrites(std::string_view name) {
  // A longer name is the key's digest.
  constexpr std::size_t kLongestPlainName = 200;
  constexpr std::string_view suffix = PaymentJournal::kSuffix;
  const std::string_view stem = name.substr(0, name.size() - suffix.size());
  if (stem.size() > kLongestPlainName) return false;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    if (stem[i] != '%') continue;
    const std::string_view digits = stem.substr(i + 1, 2);
    const auto byte = platform::bytes::hexDecode(digits);
    if (digits.find_first_not_of("0123456789ABCDEF") != std::string_view::npos || !byte || byte->size() != 1 ||
        std::isalnum((*byte)[0]) != 0)
      return false;
  }
  return true;
}

// The two names differ only in the case of their first part (the action).
bool sameButTheActionsCase(std::string_view a, std::string_view b) {
  const std::size_t end = a.find('_');
  if (end == std::string_view::npos || end != b.find('_') || a.substr(end) != b.substr(end)) return false;
  for (std::size_t i = 0; i < end; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

void checkName(const std::string& name, const std::optional<PaymentInDoubt>& named) {
  if (!named) return;
  if (named->action.empty()) std::abort();
  const std::string written = PaymentJournal::fileName(*named);
  if (writtenAsFileNameWrites(name) && written != name &&
      !(payKindOf(named->action) && sameButTheActionsCase(written, name)))
    std::abort();
  const auto back = PaymentJournal::fromFileName(written);
  if (back) {
    if (!back->sameName(*named) || PaymentJournal::fileName(*back) != written) std::abort();
  } else if (written != "h" + platform::bytes::hexEncode(platform::bytes::sha256(named->key())) +
                            PaymentJournal::kSuffix) {
    // Only a name too long is given by the key's digest, which names no
    // payment.
    std::abort();
  }
}

// An entry read whole, written again and read back.
void checkWhole(const std::string& name, const PaymentJournal::Entry& entry,
                const std::optional<PaymentInDoubt>& named, std::size_t size) {
  const std::string content = PaymentJournal::contentOf(entry.payment, entry.outcome, entry.seen);
  for (const std::string& as : {name, PaymentJournal::fileName(entry.payment)}) {
    const PaymentJournal::Entry again = PaymentJournal::read(as, content);
    if (!whole(again) || !sameRecord(again, entry)) std::abort();
  }
  const std::size_t body = content.find('\n') + 1;
  if (body == 0 || body >= content.size()) std::abort();
  std::string changed = content;
  changed[body + size % (content.size() - body)] ^= 0x20;
  const std::string cut = content.substr(0, size % content.size());
  for (const std::string& damaged : {changed, cut}) checkUnreadable(PaymentJournal::read(name, damaged), named);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const platform::bytes::ByteView nameBytes = in.take(in.byte());
  const std::string name(nameBytes.begin(), nameBytes.end());
  const std::string content = in.restText();

  const std::optional<PaymentInDoubt> named = PaymentJournal::fromFileName(name);
  checkName(name, named);

  const PaymentJournal::Entry entry = PaymentJournal::read(name, content);
  if (entry.file != name) std::abort();
  const PaymentInDoubt& p = entry.payment;
  std::size_t kept = p.action.size() + p.payer.size() + p.merchantId.size() + p.orderId.size() +
                     p.transLogNo.size() + p.firstSentAt.size() + p.merchantName.size() + p.payType.size() +
                     p.unreadable.size();
  if (entry.outcome) kept += entry.outcome->text.size();
  // The reasons are short texts of their own, with at most the header's
  // version in them.
  if (kept > size + 64) std::abort();
  if (whole(entry)) {
    checkWhole(name, entry, named, size);
  } else {
    checkUnreadable(entry, named);
  }
  // A file that cannot be read at all is known by its name alone.
  checkUnreadable(PaymentJournal::read(name, std::nullopt), named);
  return 0;
}
