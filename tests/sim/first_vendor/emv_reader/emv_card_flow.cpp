/*
 * Plays a card reader as a state machine: the phone's commands and the acts of a person at the
 * reader both move step_ and produce messages. A transaction runs through amount, application,
 * PIN, an ID check for some cards, final confirmation and the online answer, and
 * endTransactionLocked() closes it with a result code. Commands and acts change state under
 * mutex_, gather their messages in a local list and raise them through flush() once the lock is
 * released. Methods whose names end in Locked expect the caller to hold mutex_. What a test reads
 * afterwards is copied out under the same lock.
 */
#include "tests/sim/first_vendor/emv_reader/emv_card_flow.h"

#include "platform/foundation/text.h"
#include "readers/first_vendor/emv/global/currency_glyphs.h"

#include <cstdio>
#include <optional>
#include <string>

#include "tests/sim/first_vendor/emv_reader/sim_hex.h"
#include "tests/sim/first_vendor/link_checks.h"
#include "tools/payserver/cards/test_cards.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;
using Items = std::vector<std::pair<std::string, Bytes>>;

// Message IDs of the reader and of the phone.
constexpr std::uint16_t kFlowDeviceInfo = 0x0001;
constexpr std::uint16_t kFlowRequestDisplayText = 0x0008;
constexpr std::uint16_t kFlowCancelResult = 0x0011;
constexpr std::uint16_t kFlowCheckCardAck = 0x0101;
constexpr std::uint16_t kFlowCheckCardResult = 0x0102;
constexpr std::uint16_t kFlowStartPinAck = 0x0105;
constexpr std::uint16_t kFlowPinResult = 0x0106;
constexpr std::uint16_t kFlowStartAck = 0x0201;
constexpr std::uint16_t kFlowAmountEntryAck = 0x0203;
constexpr std::uint16_t kFlowTypedAmount = 0x0204;
constexpr std::uint16_t kFlowSetAmountAck = 0x0207;
constexpr std::uint16_t kFlowAmountConfirm = 0x0208;
constexpr std::uint16_t kFlowSelectApplication = 0x020A;
constexpr std::uint16_t kFlowSelectApplicationAck = 0x020D;
constexpr std::uint16_t kFlowRequestPin = 0x0212;
constexpr std::uint16_t kFlowPinAck = 0x0215;
constexpr std::uint16_t kFlowOnlineAck = 0x0219;
constexpr std::uint16_t kFlowTransactionResult = 0x0226;
constexpr std::uint16_t kFlowRequestFinalConfirm = 0x0228;
constexpr std::uint16_t kFlowFinalConfirmAck = 0x022B;
constexpr std::uint16_t kFlowVerifyIdAck = 0x022D;
constexpr std::uint16_t kFlowCardDataAck = 0x022F;
constexpr std::uint16_t kFlowCardData = 0x0230;
constexpr std::uint16_t kFlowRequestVerifyId = 0x0232;
constexpr std::uint16_t kFlowKsn = 0x0239;
constexpr std::uint16_t kFlowRequestCard = 0x023E;
constexpr std::uint16_t kFlowRequestAmount = 0x0240;
constexpr std::uint16_t kFlowLargeData = 0x0248;

// DF2A codes.
constexpr int kFlowApproved = 0x00;
constexpr int kFlowTerminated = 0x01;
constexpr int kFlowDeclined = 0x02;
// Sent when the wait for the amount times out and also when the phone cancels its amount request.
constexpr int kFlowAmountTimedOut = 0x03;
constexpr int kFlowCardRemoved = 0x14;

// DF51 codes of a PIN typed for a swiped card.
constexpr std::uint8_t kFlowPinEntered = 0x00;
constexpr std::uint8_t kFlowPinCancelled = 0x01;
constexpr std::uint8_t kFlowPinTimedOut = 0x02;
constexpr std::uint8_t kFlowPinBypassed = 0x04;

// DF56 codes of a phone number's entry.
constexpr std::uint8_t kFlowPhoneCancelled = 0x03;
constexpr std::uint8_t kFlowPhoneBypassed = 0x04;

// DF50: the magnetic head failed.
constexpr std::uint8_t kFlowHeadFailure = 0xFC;

// DF0D of the text the audio reader asks the phone to show while it goes
// online: "processing".
constexpr std::uint8_t kFlowDisplayProcessing = 0x18;

// The ID a card's holder shows: its type (00, an identity card) and
// number, as the reader hands them to the phone.
constexpr std::uint8_t kFlowIdType = 0x00;
constexpr const char* kFlowIdNumber = "110105199001011234";

// The key serial number of the pad's PIN key.
constexpr const char* kFlowPinKsn = "FFFF9876543210A00001";

// The yuan sign as the pad draws it: 8 columns of 16 rows, two bytes a
// column (low byte first, bit 0 the top row).
constexpr const char* kFlowYuanGlyph = "00001C056005803F803F60051C050000";
constexpr const char* kFlowBlankGlyph = "00000000000000000000000000000000";
// The online result of an approval: tag 8A, "00".
constexpr const char* kFlowApprovedOnline = "8A023030";

Bytes flowAscii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Decimal digits two to a byte, an odd count padded with F.
Bytes flowBcd(std::string digits, char pad = 'F') {
  // An odd count gets the pad digit at its end: "12345" becomes 12 34 5F.
  if (digits.size() % 2) digits += pad;
  return simHexBytes(digits);
}

bool flowDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A service code as the reader sends it: its digits, an odd count followed
// by a 0 digit ("220" is 22 00).
Bytes flowServiceCode(const std::string& code) { return flowBcd(code, '0'); }

// The card's service code, a usual one when the test card names none.
std::string flowServiceCodeOf(const EmvTestCard& card) {
  // These defaults go into the track data; a swipe reports a service code of its own just when the
  // card names one.
  if (!card.serviceCode.empty()) return card.serviceCode;
  return card.chip ? "220" : "101";
}

// The card's track 2 as its issuer wrote it, with the issuer's card
// verification value in its discretionary data; and a chip's
// track-2-equivalent data, "D" its separator.
std::string flowTrack2(const EmvTestCard& card) {
  return payserver::cards::issuedTrack2(card.pan, card.expiry, flowServiceCodeOf(card));
}
// "D" is a hex digit, so this text can later be packed two digits to a byte by flowBcd(),
// separator included.
std::string flowTrackEquivalent(const EmvTestCard& card) {
  return payserver::cards::issuedTrack2(card.pan, card.expiry, flowServiceCodeOf(card), 'D');
}

// The amount text of digits in minor units: "12345" with exponent 2 is
// "123.45", leading zeros dropped down to one before the point.
std::string flowAmountText(std::string digits, int exponent) {
  while (digits.size() > static_cast<std::size_t>(exponent) + 1 && digits[0] == '0') digits.erase(0, 1);
  // Short amounts are filled up until a digit stands before the point: "5" with exponent 2 becomes
  // "005", then "0.05". With exponent 0 there is no point, and "000" has been cut to "0".
  if (exponent > 0) {
    while (digits.size() <= static_cast<std::size_t>(exponent)) digits.insert(0, "0");
    digits.insert(digits.size() - static_cast<std::size_t>(exponent), ".");
  }
  return digits;
}

// The currency characters of DF32 as the pad draws them: the yuan sign and
// the blank it knows, "?" for any other glyph.
// What a glyph of the vendor's table draws: the letters, the blank and the
// currency symbols; "?" for a glyph the pad cannot name.
std::string flowGlyphText(const std::string& glyph) {
  if (glyph == kFlowYuanGlyph) return "¥";
  if (glyph == kFlowBlankGlyph) return " ";
  static const std::pair<int, const char*> kSymbols[] = {{28, "$"}, {29, "€"}, {30, "₹"}, {31, "£"}, {34, "₩"}};
  // Indexes 0 to 25 of the glyph table stand for A to Z, so a match at index 2 gives "C".
  for (int index = 0; index < 26; ++index) {
    if (platform::text::equalsIgnoringCase(currencyGlyphHexByIndex(index), glyph))
      return std::string(1, static_cast<char>('A' + index));
  }
  for (const auto& [index, text] : kSymbols) {
    if (platform::text::equalsIgnoringCase(currencyGlyphHexByIndex(index), glyph)) return text;
  }
  return "?";
}

std::string flowCurrencySymbol(const Bytes* glyphs) {
  std::string symbol;
  // A glyph takes 16 bytes. 32 bytes give two characters, 40 bytes also give two and the last 8
  // are ignored; a missing tag gives an empty symbol.
  for (std::size_t at = 0; glyphs && at + 16 <= glyphs->size(); at += 16) {
    const auto from = glyphs->begin() + static_cast<std::ptrdiff_t>(at);
    symbol += flowGlyphText(simHexText(Bytes(from, from + 16)));
  }
  return symbol;
}

// The reader's record of a card, scrambled with its own key: no phone code
// can read it, the server takes it as it comes.
Bytes flowScrambled(const std::string& text) {
  // Each byte is XORed with a key that moves on by times 5 plus 1, modulo 256: 0x3C, then 0x2D
  // (301 - 256), then 0xE2. The key depends on position and not on the text, so equal text gives
  // equal bytes and a test can work out what to expect.
  Bytes out = flowAscii(text);
  std::uint8_t key = 0x3C;
  for (auto& b : out) {
    b ^= key;
    key = static_cast<std::uint8_t>(key * 5 + 1);
  }
  return out;
}

// Gives the first item with the tag, or null when there is none. The pointer leads into items and
// is good only as long as that list lives unchanged.
const Bytes* flowFind(const Items& items, std::string_view tag) {
  for (const auto& [t, v] : items) {
    if (t == tag) return &v;
  }
  return nullptr;
}

}  // namespace

EmvTestCard emvStripeCard(std::string pan) {
  EmvTestCard card;
  card.pan = std::move(pan);
  // Year before month, as track 2 has it: December 2049.
  card.expiry = "4912";
  card.holder = "ZHANG/SAN";
  return card;
}

// More than one application makes the transaction stop and ask the phone to choose; with one or
// none it goes straight on to the PIN.
EmvTestCard emvChipCard(std::string pan, std::vector<std::string> applications) {
  EmvTestCard card;
  card.pan = std::move(pan);
  card.expiry = "4912";
  card.holder = "LI/SI";
  card.chip = true;
  card.applications = std::move(applications);
  return card;
}

// Reads tag, length and value one after the other and stops at the first item that does not fit in
// the body. Items read before that point are still returned, so a damaged body gives a shorter
// list and not an error. Nested values are left unparsed.
Items emvReaderParseTlv(const Bytes& body) {
  Items out;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t tagStart = at;
    // Five low bits set mean that the tag goes on: further bytes follow while their top bit is
    // set, and one more ends it. DF 0E is such a two-byte tag, while C4 stands alone.
    if ((body[at++] & 0x1F) == 0x1F) {
      while (at < body.size() && (body[at] & 0x80)) ++at;
      ++at;
    }
    // A tag cut short can leave at one past the end, so this test must come before the tag is
    // copied out.
    if (at >= body.size()) break;
    const Bytes tag(body.begin() + static_cast<std::ptrdiff_t>(tagStart), body.begin() + static_cast<std::ptrdiff_t>(at));
    std::size_t length = body[at++];
    // Lengths up to 0x7F stand for themselves, 81 is followed by one length byte and 82 by two: 82
    // 01 2C is 300. Other first bytes are taken as the length itself.
    if (length == 0x81 && at < body.size()) {
      length = body[at++];
    } else if (length == 0x82 && at + 1 < body.size()) {
      length = static_cast<std::size_t>(body[at]) << 8 | body[at + 1];
      at += 2;
    }
    // at is no larger than the body's size here, so the subtraction cannot wrap, as adding a huge
    // length to at might.
    if (length > body.size() - at) break;
    out.emplace_back(simHexText(tag), Bytes(body.begin() + static_cast<std::ptrdiff_t>(at),
                                             body.begin() + static_cast<std::ptrdiff_t>(at + length)));
    at += length;
  }
  return out;
}

EmvCardFlow::EmvCardFlow(EmvReaderFirmware& firmware, Options options) : firmware_(firmware), options_(std::move(options)) {
  // The handler captures this, so the firmware must outlive the flow, and the flow must stay at
  // its address while the handler is set.
  firmware_.setCommandHandler([this](const std::string& id, const Bytes& body) { onCommand(id, body); });
  if (options_.isPad) display_ = {"DireRuz", "欢迎使用"};
}

// Clears the handler so that the firmware does not call into a destroyed flow.
EmvCardFlow::~EmvCardFlow() { firmware_.setCommandHandler(nullptr); }

void EmvCardFlow::setCues(const Cues& cues) {
  std::lock_guard lock(mutex_);
  cues_ = cues;
}

// Callers must have released mutex_, because it is taken again here. The messages are raised after
// that lock is gone too, so a message that leads straight to another command does not meet a lock
// held by its own thread. An empty list is worth flushing as well: the step may have changed, and
// the keypad wait follows it.
void EmvCardFlow::flush(const std::vector<EmvReaderMessage>& out) {
  {
    std::lock_guard lock(mutex_);
    noteKeypadWaitLocked();
  }
  for (const auto& m : out) firmware_.raise(m);
}

// Holds a Work item for as long as the pad waits for somebody at its keys, and ends it in other
// steps. A reader without a keypad gets no words and so holds none.
void EmvCardFlow::noteKeypadWaitLocked() {
  const char* words = nullptr;
  if (options_.isPad) {
    switch (step_) {
      case Step::PinEntry:
      case Step::TransactionPinKeypad:
        words = "the PIN pad waits for its PIN";
        break;
      case Step::AmountShown:
        words = "the PIN pad waits for the answer to the amount it shows";
        break;
      case Step::AmountEntry:
        words = "the PIN pad waits for an amount keyed";
        break;
      case Step::PhoneEntry:
        words = "the PIN pad waits for a phone number keyed";
        break;
      default:
        break;
    }
  }
  if (!words) {
    keypadWait_.end();
  } else if (!keypadWait_.isHeld() || keypadStep_ != step_) {
    // Renewed when the step has changed, so the words fit what is being waited for; a second
    // command in the same step leaves the running item alone.
    keypadWait_ = platform::Work::forPerson(words);
  }
  keypadStep_ = step_;
}

void EmvCardFlow::send(std::uint16_t id, const Items& items, std::uint8_t status) {
  // Goes out at once, past the out list and flush(), so it does not bring the keypad wait up to
  // date.
  firmware_.raise({id, status, emvReaderTlv(items)});
}

void EmvCardFlow::setDisplayLocked(std::vector<std::string> lines) {
  // Does nothing on a reader without a display, which lets the steps set their lines without
  // asking what device they run on.
  if (options_.isPad) display_ = std::move(lines);
}

// ---- The phone's commands ----

void EmvCardFlow::onCommand(const std::string& id, const Bytes& body) {
  const Items items = emvReaderParseTlv(body);
  // Messages leave in the order they are added. The branches below put the acknowledgement first
  // and then whatever the command sets off.
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    const std::string ksn = options_.emvKsnHex;
    // The device functions look at the command first; an ID they answer does not reach the
    // branches below.
    if (deviceFunctionLocked(id, items, body, out)) {
      // Answered by the device functions.
    } else if (id == "8000") {
      out.push_back({kFlowDeviceInfo, 0,
                     emvReaderTlv({{"DF12", flowAscii("DR-HW2")},
                                   {"D4", flowAscii("3C")},
                                   {"D5", flowAscii("1.0.3")},
                                   {"D6", flowAscii("1.0.0")},
                                   {"D7", flowAscii(options_.firmwareVersion)},
                                   {"D8", simHexBytes("0A0B0C0D")},
                                   {"D9", simHexBytes("4335")},
                                   {"DA", simHexBytes("00")},
                                   {"DB", simHexBytes("00")},
                                   {"DF40", simHexBytes(options_.trackSupportHex)},
                                   {"DF05", simHexBytes("FFFF9876543210A00001")},
                                   {"DF06", simHexBytes(ksn)},
                                   {"DF07", simHexBytes("FFFF9876543210B00001")},
                                   {"DF08", simHexBytes("FFFF9876543210C00001")},
                                   {"DF31", simHexBytes("1122334455")}})});
    } else if (id == "8238") {
      out.push_back({kFlowKsn, 0,
                     emvReaderTlv({{"DF05", simHexBytes("FFFF9876543210A00001")},
                                   {"DF06", simHexBytes(ksn)},
                                   {"DF07", simHexBytes("FFFF9876543210B00001")},
                                   {"DF08", simHexBytes("FFFF9876543210C00001")},
                                   {"DF31", simHexBytes("1122334455")},
                                   {"D8", simHexBytes("0A0B0C0D")}})});
    } else if (id == "8100") {
      const Bytes* mode = flowFind(items, "DF0E");
      out.push_back({kFlowCheckCardAck, 0, emvReaderTlv({{"DF0E", mode ? *mode : Bytes{0x03}}})});
      step_ = Step::WaitingForCard;
      // A plain card check: the next card inserted must be reported as a check result and not
      // taken as the card of an earlier transaction.
      startPending_ = false;
      setDisplayLocked({"请刷卡或插卡"});
      // A card already in the slot ends the check at once, since no insert() will follow for it.
      // Acknowledgement and result then leave in the same flush.
      if (inserted_) {
        step_ = Step::Idle;
        out.push_back({kFlowCheckCardResult, 0, emvReaderTlv({{"DF50", {0x01}}})});
      }
    } else if (id == "8010") {
      // DF59 names the command to be cancelled, and what happens depends on the step as well as on
      // that name.
      const Bytes* cancelled = flowFind(items, "DF59");
      const std::string what = cancelled ? simHexText(*cancelled) : std::string();
      // A transaction's request cancelled while the transaction waits for
      // its answer ends the transaction: the amount with its own result,
      // the application and the PIN on the phone as terminated.
      std::optional<int> transactionEnd;
      // 82 06 ends a transaction that waits for its amount with result 03; when the pad merely
      // shows an amount, the same bytes just return it to idle.
      if (what == "8206" && step_ == Step::TransactionAmount) {
        transactionEnd = kFlowAmountTimedOut;
      } else if ((what == "820C" && step_ == Step::TransactionApplication) ||
                 (what == "8214" && step_ == Step::TransactionPinPhone)) {
        transactionEnd = kFlowTerminated;
      } else if (what == "8100" || what == "8206" || (what == "8202" && step_ == Step::AmountEntry) ||
                 (what == "8104" && step_ == Step::PinEntry) || (what == "823A" && step_ == Step::PhoneEntry)) {
        // Card detection and a shown amount end whatever runs; the keypad's
        // amount, PIN and phone-number entry end when they run.
        step_ = Step::Idle;
        setDisplayLocked({"DireRuz", "欢迎使用"});
      }
      // The cancel is answered with DE 00 and its DF59 echoed, even when nothing was running.
      out.push_back({kFlowCancelResult, 0, emvReaderTlv({{"DE", {0x00}}, {"DF59", cancelled ? *cancelled : Bytes{}}})});
      // Added after the cancel's own answer, so the phone hears of the cancel before it hears of
      // the transaction's end.
      if (transactionEnd) endTransactionLocked(*transactionEnd, out);
    } else if (id == "822E") {
      out.push_back({kFlowCardDataAck, 0, {}});
      // The card's number masked, two digits a byte (the hidden ones F).
      const std::string pan = inserted_ ? inserted_->pan : std::string();
      // F as the mask character keeps the masked number valid hex, so it can be packed two digits
      // to a byte. An empty slot gives an empty number.
      out.push_back(
          {kFlowCardData, 0,
           emvReaderTlv({{"DF46", emvReaderTlv({{"C4", flowBcd(simMaskedNumber(pan, 'F'))}})}})});
    } else if (id == "8200") {
      out.push_back({kFlowStartAck, 0, emvReaderTlv({{"DE", {0x00}}})});
      // PIN and online answer of the previous transaction go, so a test does not take them for
      // this one's. The last transaction result stays until this one ends.
      pin_.clear();
      onlineResult_.reset();
      if (!inserted_) {
        // The card first: the reader asks for it.
        out.push_back({kFlowRequestCard, 0, emvReaderTlv({{"DF0E", {0x02}}})});
        step_ = Step::WaitingForCard;
        // Tells insert() that this wait belongs to a transaction: the card then leads to the
        // amount request and not to a card check result.
        startPending_ = true;
      } else if (flowFind(items, "9F02")) {
        // An amount in the start command makes the amount request needless. The step is set first
        // all the same, so the flow counts as in a transaction from here on.
        step_ = Step::TransactionAmount;
        afterAmountLocked(out);
      } else {
        step_ = Step::TransactionAmount;
        setDisplayLocked({"处理中..."});
        out.push_back({kFlowRequestAmount, 0, {}});
      }
    } else if (id == "8206") {
      const Bytes* amount = flowFind(items, "9F02");
      const Bytes* exponent = flowFind(items, "5F36");
      const Bytes* glyphs = flowFind(items, "DF32");
      // Without an exponent the amount is taken as whole units, with no decimal point.
      const int e = exponent && !exponent->empty() ? (*exponent)[0] : 0;
      amountText_ = flowAmountText(amount ? simHexText(*amount) : std::string("0"), e);
      currencySymbol_ = flowCurrencySymbol(glyphs);
      out.push_back({kFlowSetAmountAck, 0, {}});
      // The same command serves two ends: it answers the transaction's amount request, or it has a
      // pad show an amount and wait for OK. A reader without a keypad and outside that wait just
      // acknowledges it.
      if (step_ == Step::TransactionAmount) {
        afterAmountLocked(out);
      } else if (options_.isPad) {
        step_ = Step::AmountShown;
        setDisplayLocked({"金额: " + currencySymbol_ + amountText_, "确认请按OK"});
      }
    } else if (id == "8202") {
      // Amount entry on the keypad: a pad outside a transaction takes it;
      // the audio reader has no keypad.
      const bool takes = options_.isPad && step_ < Step::TransactionAmount;
      out.push_back({kFlowAmountEntryAck, 0, emvReaderTlv({{"DE", {static_cast<std::uint8_t>(takes ? 0x00 : 0x01)}}})});
      if (takes) {
        const Bytes* code = flowFind(items, "5F2A");
        const Bytes* exponent = flowFind(items, "5F36");
        // Kept so that padTypeAmount() can return currency and exponent along with the amount,
        // just as the phone sent them.
        entryCurrency_ = code ? *code : Bytes{};
        entryExponent_ = exponent ? *exponent : Bytes{0x00};
        currencySymbol_ = flowCurrencySymbol(flowFind(items, "DF32"));
        step_ = Step::AmountEntry;
        setDisplayLocked({"请输入金额", currencySymbol_});
      }
    } else if (id == "8104") {
      // PIN entry for a swiped card, on the keypad of a pad outside a
      // transaction.
      const bool takes = options_.isPad && step_ < Step::TransactionAmount;
      out.push_back({kFlowStartPinAck, 0, emvReaderTlv({{"DE", {static_cast<std::uint8_t>(takes ? 0x00 : 0x01)}}})});
      if (takes) {
        // Cleared before the entry starts, so that a cancelled or timed-out entry leaves no
        // earlier PIN for lastPin().
        pin_.clear();
        step_ = Step::PinEntry;
        setDisplayLocked({"请输入密码"});
      }
    } else if (id == "820C") {
      out.push_back({kFlowSelectApplicationAck, 0, {}});
      // The choice in the body is not read: the answer itself moves the transaction on, whichever
      // application it names.
      if (step_ == Step::TransactionApplication) afterApplicationLocked(out);
    } else if (id == "8214") {
      out.push_back({kFlowPinAck, 0, {}});
      // One digit per byte, as a value and not as a character: 01 02 03 04 becomes "1234". Without
      // DF28 pin_ stays as it was and the transaction still goes on.
      if (const Bytes* digits = flowFind(items, "DF28")) {
        pin_.clear();
        for (std::uint8_t d : *digits) pin_ += static_cast<char>('0' + d);
      }
      if (step_ == Step::TransactionPinPhone) afterPinLocked(out);
    } else if (id == "822C") {
      // The phone's word on the holder's ID: verified, the transaction goes
      // on; not, it ends.
      out.push_back({kFlowVerifyIdAck, 0, {}});
      const Bytes* status = flowFind(items, "DE");
      if (step_ == Step::TransactionVerifyId) {
        // A missing or empty DE counts as a refusal, like a status other than 0.
        if (status && !status->empty() && (*status)[0] == 0x00) {
          finalConfirmLocked(out);
        } else {
          endTransactionLocked(kFlowTerminated, out);
        }
      }
    } else if (id == "822A") {
      out.push_back({kFlowFinalConfirmAck, 0, {}});
      const Bytes* status = flowFind(items, "DE");
      if (step_ != Step::TransactionConfirm) {
        // Not asked: nothing to go on with.
      } else if (status && !status->empty() && (*status)[0] == 0x00) {
        const EmvTestCard card = inserted_.value_or(emvChipCard());
        // The chip's track-2-equivalent data, as its issuer wrote it.
        const std::string equivalent = flowTrackEquivalent(card);
        // Laid out as tag=value pairs of text before it is scrambled; the hex kept below lets a
        // test compare it with what the server receives.
        const Bytes finalMessage = flowScrambled("5A=" + card.pan + ";5F24=" + card.expiry + ";57=" + equivalent +
                                                 ";9F02=" + amountText_);
        // An empty PIN, bypassed or not sent, goes into the record as the word NOPIN, so that case
        // has a value of its own. The track's D separator survives the packing as a hex digit.
        const Bytes record =
            emvReaderTlv({{"5A", flowBcd(card.pan)}, {"5F24", flowBcd(card.expiry)}, {"57", flowBcd(equivalent)},
                          {"9F26", flowScrambled(card.pan.substr(0, 8))},
                          {"DF28", flowScrambled(pin_.empty() ? "NOPIN" : pin_)}});
        chipFinalMessageHex_ = simHexText(finalMessage);
        chipRecordHex_ = simHexText(record);
        const Bytes inner = emvReaderTlv({{"CB", finalMessage}, {"DF41", record}});
        // Without a display of its own the reader has the phone show that
        // it works.
        if (!options_.isPad)
          out.push_back(
              {kFlowRequestDisplayText, 0, emvReaderTlv({{"DF0D", {kFlowDisplayProcessing}}})});
        // The data is nested three deep: DF3B holds 70, which holds CB (the message) and DF41 (the
        // record).
        out.push_back({kFlowLargeData, 0, emvReaderTlv({{"DF3B", emvReaderTlv({{"70", inner}})}})});
        step_ = Step::TransactionOnline;
        setDisplayLocked({"联机处理中..."});
      } else {
        endTransactionLocked(kFlowTerminated, out);
      }
    } else if (id == "8218") {
      out.push_back({kFlowOnlineAck, 0, {}});
      const Bytes* result = flowFind(items, "DF3B");
      // Stored in whatever step the answer comes, and set even when DF3B is missing, so an unset
      // value means that no 8218 has come since the last start or switch-off.
      onlineResult_ = result ? simHexText(*result) : std::string();
      if (step_ == Step::TransactionOnline) {
        const EmvTestCard card = inserted_.value_or(emvChipCard());
        // The whole value is compared, so an approval with further tags beside 8A is treated as a
        // decline.
        const bool approvedOnline = *onlineResult_ == kFlowApprovedOnline;
        // What the card keeps of the transaction for the phone: its batch
        // record when it approves, a reversal of what the server approved
        // when it declines all the same. The card number in them masked.
        const Items kept{{"C4", flowBcd(simMaskedNumber(card.pan, 'F'))},
                         {"C3", simHexBytes(options_.emvKsnHex)},
                         {approvedOnline && !cues_.declineOnline ? "C5" : "C6",
                          flowScrambled(card.pan + amountText_)}};
        // Three outcomes: an approval sends C5 in DF3C and ends with 00; an approval that the
        // declineOnline cue overrides sends C6 in DF3D and ends with 02; a refusal by the server
        // sends no record and ends with 02. The record goes before the result, so the phone has it
        // when the transaction closes.
        if (approvedOnline && !cues_.declineOnline) {
          batchHex_ = simHexText(emvReaderTlv(kept));
          out.push_back({kFlowLargeData, 0, emvReaderTlv({{"DF3C", emvReaderTlv(kept)}})});
          endTransactionLocked(kFlowApproved, out);
        } else {
          if (approvedOnline) {
            reversalHex_ = simHexText(emvReaderTlv(kept));
            out.push_back({kFlowLargeData, 0, emvReaderTlv({{"DF3D", emvReaderTlv(kept)}})});
          }
          endTransactionLocked(kFlowDeclined, out);
        }
      }
    }
    // The phone's acknowledgements (82x9, 82x1 ...) get no answer.
  }
  // Reached by unknown commands too, and outside the scope above because flush() takes the lock
  // itself.
  flush(out);
}

// ---- The transaction's steps ----

void EmvCardFlow::afterAmountLocked(std::vector<EmvReaderMessage>& out) {
  // An empty slot falls back to the default chip card, so the steps have card data to work with
  // and need no null case.
  const EmvTestCard card = inserted_.value_or(emvChipCard());
  if (card.applications.size() > 1) {
    Bytes names;
    // Each name is followed by a zero byte, the last one too: "A" and "B" become 41 00 42 00.
    for (const auto& name : card.applications) {
      names.insert(names.end(), name.begin(), name.end());
      names.push_back(0x00);
    }
    out.push_back({kFlowSelectApplication, 0, emvReaderTlv({{"DF27", names}})});
    step_ = Step::TransactionApplication;
    // The transaction rests here until 820C comes, or until a cancel, a timeout or the card's
    // removal ends it.
    return;
  }
  afterApplicationLocked(out);
}

void EmvCardFlow::afterApplicationLocked(std::vector<EmvReaderMessage>& out) {
  // No message goes to the phone for a keypad PIN: the next move is a person's, through padKeys(),
  // padCancel() or padBypass().
  if (options_.pin == PinEntry::OnTheKeypad) {
    step_ = Step::TransactionPinKeypad;
    setDisplayLocked({"金额: " + currencySymbol_ + amountText_, "请输入密码"});
    return;
  }
  step_ = Step::TransactionPinPhone;
  // Here the phone has to act: its 8214 brings the digits and moves the transaction on.
  out.push_back({kFlowRequestPin, 0, {}});
}

void EmvCardFlow::afterPinLocked(std::vector<EmvReaderMessage>& out) {
  const EmvTestCard card = inserted_.value_or(emvChipCard());
  // For such a card the final confirmation is put off until the phone has answered with 822C.
  if (card.verifyId) {
    step_ = Step::TransactionVerifyId;
    setDisplayLocked({"处理中..."});
    const Bytes id(kFlowIdNumber, kFlowIdNumber + std::char_traits<char>::length(kFlowIdNumber));
    out.push_back(
        {kFlowRequestVerifyId, 0,
         emvReaderTlv({{"DF47", emvReaderTlv({{"9F62", {kFlowIdType}}, {"9F61", id}})}})});
    return;
  }
  finalConfirmLocked(out);
}

void EmvCardFlow::finalConfirmLocked(std::vector<EmvReaderMessage>& out) {
  // The step is set before the request goes out, because an 822A that arrives in another step is
  // acknowledged and otherwise ignored.
  step_ = Step::TransactionConfirm;
  setDisplayLocked({"处理中..."});
  out.push_back({kFlowRequestFinalConfirm, 0, {}});
}

void EmvCardFlow::endTransactionLocked(int result, std::vector<EmvReaderMessage>& out) {
  // The card stays in the slot and pin_ stays readable, so a further 8200 can start without asking
  // for a card and a test can still look at the PIN.
  transactionResult_ = result;
  step_ = Step::Idle;
  setDisplayLocked({result == kFlowApproved ? "交易成功" : "交易失败"});
  out.push_back({kFlowTransactionResult, 0, emvReaderTlv({{"DF2A", {static_cast<std::uint8_t>(result)}}})});
}

// ---- What a person does ----

EmvReaderMessage EmvCardFlow::swipeResultLocked(const EmvTestCard& card) {
  // The track packet: format 0x61, the length of its TLV, the TLV (masked
  // card number and the scrambled tracks), a CRC-8 of all before it.
  const std::string masked = simMaskedNumber(card.pan);
  Items packetItems{{"C4", flowAscii(masked)},
                    {"CB", flowScrambled(";" + flowTrack2(card) + "?")}};
  // Added just for a card that names its service code; a default one is found in the track alone.
  if (!card.serviceCode.empty()) packetItems.emplace_back("CC", flowServiceCode(card.serviceCode));
  const Bytes tlv = emvReaderTlv(packetItems);
  Bytes packet;
  packet.reserve(tlv.size() + 3);
  packet.push_back(0x61);
  // A single length byte, so the TLV has to stay within 255 bytes.
  packet.push_back(static_cast<std::uint8_t>(tlv.size()));
  for (std::uint8_t b : tlv) packet.push_back(b);
  // The CRC is worked out before the byte is appended, so it covers the format byte, the length
  // and the TLV but not itself.
  packet.push_back(linkCrc8(packet));
  swipeTlvHex_ = simHexText(tlv);
  // DF50 02 reports a swipe. Masked number, holder and expiry are repeated beside the packet,
  // where the phone can read them unscrambled.
  Items result{{"DF50", {0x02}},
               {"DF41", packet},
               {"C4", flowAscii(masked)},
               {"5F20", flowAscii(card.holder)},
               {"5F24", simHexBytes(card.expiry)}};
  if (!card.serviceCode.empty()) result.emplace_back("5F30", flowServiceCode(card.serviceCode));
  return {kFlowCheckCardResult, 0, emvReaderTlv(result)};
}

void EmvCardFlow::swipe(const EmvTestCard& card) {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    // A swipe that nobody waits for is lost: unlike an inserted card, it leaves nothing behind for
    // a later command.
    if (step_ != Step::WaitingForCard) return;
    step_ = Step::Idle;
    setDisplayLocked({"处理中..."});
    out.push_back(swipeResultLocked(card));
  }
  flush(out);
}

void EmvCardFlow::insert(const EmvTestCard& card) {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    // Noted before the step is looked at, so a card put in early is found by a later 8100 or 8200.
    inserted_ = card;
    if (step_ != Step::WaitingForCard) return;
    if (startPending_) {
      // The transaction asked for this card: it goes on with the amount.
      startPending_ = false;
      step_ = Step::TransactionAmount;
      setDisplayLocked({"处理中..."});
      out.push_back({kFlowRequestAmount, 0, {}});
    } else if (!card.chip) {
      // No chip to speak to.
      step_ = Step::Idle;
      // FF reports a card without a chip and 01, below, a chip card; either way the check is over.
      out.push_back({kFlowCheckCardResult, 0, emvReaderTlv({{"DF50", {0xFF}}})});
    } else {
      step_ = Step::Idle;
      setDisplayLocked({"读卡中..."});
      out.push_back({kFlowCheckCardResult, 0, emvReaderTlv({{"DF50", {0x01}}})});
    }
  }
  flush(out);
}

void EmvCardFlow::remove() {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    inserted_.reset();
    chipPowered_ = false;
    // Pulling the card ends a running transaction with 0x14. During a card check or a keypad entry
    // outside a transaction it just empties the slot.
    const bool transaction = step_ >= Step::TransactionAmount;
    if (transaction) endTransactionLocked(kFlowCardRemoved, out);
  }
  flush(out);
}

void EmvCardFlow::padKeys(const std::string& digits) {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    if (step_ == Step::PinEntry) {
      // The swiped card's PIN: its block under the pad's PIN key.
      pin_ = digits;
      step_ = Step::Idle;
      setDisplayLocked({"DireRuz", "欢迎使用"});
      // The block always has 8 bytes: "PIN" and four digits make 7, and one FF fills it up; a
      // longer text is cut.
      Bytes block = flowScrambled("PIN" + digits);
      block.resize(8, 0xFF);
      out.push_back({kFlowPinResult, 0,
                     emvReaderTlv({{"DF51", {kFlowPinEntered}}, {"CE", block}, {"DF05", simHexBytes(kFlowPinKsn)}})});
    } else if (step_ == Step::TransactionPinKeypad) {
      pin_ = digits;
      // An ID check or the final confirmation follows, with no word to the phone about the PIN
      // itself.
      afterPinLocked(out);
    } else if (step_ == Step::PhoneEntry) {
      // Any number of digits ends the entry: ten of them, say, report code 0x02 and do not leave
      // the pad waiting for more.
      step_ = Step::Idle;
      setDisplayLocked({"DireRuz", "欢迎使用"});
      // A mobile number has 11 digits.
      out.push_back(phoneNumberResultLocked(digits.size() == 11 ? 0x00 : 0x02, digits));
    }
  }
  flush(out);
}

void EmvCardFlow::padTypeAmount(const std::string& digits) {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    // Up to 12 digits fit the six bytes of 9F02, and the limit also keeps the 12 - size() below
    // from wrapping. An empty or non-numeric text is ignored and the entry stays open.
    if (step_ != Step::AmountEntry || !flowDigits(digits) || digits.size() > 12) return;
    step_ = Step::Idle;
    const int exponent = entryExponent_.empty() ? 0 : entryExponent_[0];
    amountText_ = flowAmountText(digits, exponent);
    setDisplayLocked({"金额: " + currencySymbol_ + amountText_});
    // Filled with zeros on the left: "12345" becomes 00 00 00 01 23 45.
    out.push_back({kFlowTypedAmount, 0,
                   emvReaderTlv({{"9F02", flowBcd(std::string(12 - digits.size(), '0') + digits)},
                                 {"5F2A", entryCurrency_},
                                 {"5F36", entryExponent_}})});
  }
  flush(out);
}

void EmvCardFlow::padAmount(bool ok) {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    if (step_ != Step::AmountShown) return;
    step_ = Step::Idle;
    setDisplayLocked(ok ? std::vector<std::string>{"处理中..."} : std::vector<std::string>{"已取消"});
    // DE 00 means OK and 01 refused; a timeout sends the same 01, so the phone cannot tell the two
    // apart.
    out.push_back({kFlowAmountConfirm, 0, emvReaderTlv({{"DE", {static_cast<std::uint8_t>(ok ? 0x00 : 0x01)}}})});
  }
  flush(out);
}

void EmvCardFlow::timeOut() {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    switch (step_) {
      case Step::WaitingForCard:
        step_ = Step::Idle;
        // No card came: the result goes out with an empty body, without a DF50.
        out.push_back({kFlowCheckCardResult, 0, {}});
        break;
      case Step::AmountShown:
        step_ = Step::Idle;
        out.push_back({kFlowAmountConfirm, 0, emvReaderTlv({{"DE", {0x01}}})});
        break;
      case Step::AmountEntry:
        // Nobody typed: the pad leaves amount entry without an amount.
        step_ = Step::Idle;
        setDisplayLocked({"DireRuz", "欢迎使用"});
        // The phone gets no message in this case, unlike the other keypad entries, which report a
        // timeout code.
        break;
      case Step::PinEntry:
        step_ = Step::Idle;
        setDisplayLocked({"DireRuz", "欢迎使用"});
        out.push_back({kFlowPinResult, 0, emvReaderTlv({{"DF51", {kFlowPinTimedOut}}})});
        break;
      case Step::PhoneEntry:
        step_ = Step::Idle;
        setDisplayLocked({"DireRuz", "欢迎使用"});
        out.push_back(phoneNumberResultLocked(0x01, ""));
        break;
      case Step::TransactionAmount:
        endTransactionLocked(kFlowAmountTimedOut, out);
        break;
      // Listed so that an idle reader does not fall into the default and report the end of a
      // transaction that never ran.
      case Step::Idle:
        break;
      default:
        // The waits for application, PIN, ID check, confirmation and online answer end up here and
        // close the transaction as terminated.
        endTransactionLocked(kFlowTerminated, out);
        break;
    }
  }
  flush(out);
}

void EmvCardFlow::padCancel() { padEndKey(false); }

void EmvCardFlow::padBypass() { padEndKey(true); }

void EmvCardFlow::padEndKey(bool bypass) {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    // Cancel and bypass are keys, so a reader without a keypad ignores them. On a pad they act on
    // PIN and phone number entry; the amount it shows is answered through padAmount().
    if (!options_.isPad) return;
    if (step_ == Step::PinEntry) {
      step_ = Step::Idle;
      setDisplayLocked({"DireRuz", "欢迎使用"});
      out.push_back({kFlowPinResult, 0,
                     emvReaderTlv({{"DF51", {bypass ? kFlowPinBypassed : kFlowPinCancelled}}})});
    } else if (step_ == Step::TransactionPinKeypad) {
      // Bypass carries on with an empty PIN, which the record later shows as NOPIN, whereas cancel
      // ends the transaction.
      if (bypass) {
        pin_.clear();
        afterPinLocked(out);
      } else {
        endTransactionLocked(kFlowTerminated, out);
      }
    } else if (step_ == Step::PhoneEntry) {
      step_ = Step::Idle;
      setDisplayLocked({"DireRuz", "欢迎使用"});
      out.push_back(phoneNumberResultLocked(bypass ? kFlowPhoneBypassed : kFlowPhoneCancelled, ""));
    }
  }
  flush(out);
}

void EmvCardFlow::headFailure() {
  std::vector<EmvReaderMessage> out;
  {
    std::lock_guard lock(mutex_);
    // A card check, not a transaction's wait for its card.
    if (step_ != Step::WaitingForCard || startPending_) return;
    // The failure ends the check, so a further swipe is ignored until the phone asks for a card
    // again.
    step_ = Step::Idle;
    setDisplayLocked({"DireRuz", "欢迎使用"});
    out.push_back({kFlowCheckCardResult, 0, emvReaderTlv({{"DF50", {kFlowHeadFailure}}})});
  }
  flush(out);
}

void EmvCardFlow::switchOff() {
  std::lock_guard lock(mutex_);
  // The phone is sent nothing. A card in the slot and the results kept for tests stay as they are;
  // what ends is the running step with its PIN and online answer.
  step_ = Step::Idle;
  startPending_ = false;
  pin_.clear();
  onlineResult_.reset();
  setDisplayLocked({"DireRuz", "欢迎使用"});
  // Called directly because nothing is flushed here, and the pad must not go on waiting for a
  // person once it is off.
  noteKeypadWaitLocked();
}

// ---- What a test reads ----

std::vector<std::string> EmvCardFlow::display() const {
  // Like the other readers below, this returns a copy made under the lock, so a test may call it
  // while commands arrive on another thread.
  std::lock_guard lock(mutex_);
  return display_;
}

std::string EmvCardFlow::lastSwipeTlvHex() const {
  std::lock_guard lock(mutex_);
  return swipeTlvHex_;
}

std::string EmvCardFlow::lastChipFinalMessageHex() const {
  std::lock_guard lock(mutex_);
  return chipFinalMessageHex_;
}

std::string EmvCardFlow::lastChipRecordHex() const {
  std::lock_guard lock(mutex_);
  return chipRecordHex_;
}

std::string EmvCardFlow::lastAmount() const {
  // Holds the amount the phone last set or the one last typed on the pad, already with its decimal
  // point.
  std::lock_guard lock(mutex_);
  return amountText_;
}

std::string EmvCardFlow::lastCurrencySymbol() const {
  std::lock_guard lock(mutex_);
  return currencySymbol_;
}

std::optional<std::string> EmvCardFlow::lastOnlineResult() const {
  std::lock_guard lock(mutex_);
  return onlineResult_;
}

std::string EmvCardFlow::lastPin() const {
  std::lock_guard lock(mutex_);
  return pin_;
}

int EmvCardFlow::lastTransactionResult() const {
  std::lock_guard lock(mutex_);
  return transactionResult_;
}

bool EmvCardFlow::inTransaction() const {
  std::lock_guard lock(mutex_);
  // Rests on the same order of Step as remove(): whatever comes from TransactionAmount on belongs
  // to a transaction.
  return step_ >= Step::TransactionAmount;
}

bool EmvCardFlow::holdsCard() const {
  std::lock_guard lock(mutex_);
  return inserted_.has_value();
}

bool EmvCardFlow::waitsForCard() const {
  std::lock_guard lock(mutex_);
  // True for a card check and also for a transaction that has asked for its card.
  return step_ == Step::WaitingForCard;
}

bool EmvCardFlow::takesAmount() const {
  std::lock_guard lock(mutex_);
  return step_ == Step::AmountEntry;
}

bool EmvCardFlow::takesPin() const {
  std::lock_guard lock(mutex_);
  // Covers PINs keyed on the pad; while the phone is asked for the PIN this stays false.
  return step_ == Step::PinEntry || step_ == Step::TransactionPinKeypad;
}

bool EmvCardFlow::takesPhoneNumber() const {
  std::lock_guard lock(mutex_);
  return step_ == Step::PhoneEntry;
}

bool EmvCardFlow::asksAmountAnswer() const {
  std::lock_guard lock(mutex_);
  return step_ == Step::AmountShown;
}

std::map<std::string, std::string> EmvCardFlow::terminalSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::string EmvCardFlow::lastSessionKey() const {
  std::lock_guard lock(mutex_);
  return sessionKey_;
}

bool EmvCardFlow::chipPowered() const {
  std::lock_guard lock(mutex_);
  return chipPowered_;
}

std::vector<std::string> EmvCardFlow::chipApdus() const {
  std::lock_guard lock(mutex_);
  return chipApdus_;
}

bool EmvCardFlow::fieldPowered() const {
  std::lock_guard lock(mutex_);
  return fieldPowered_;
}

std::vector<std::string> EmvCardFlow::contactlessCommands() const {
  std::lock_guard lock(mutex_);
  return contactlessCommands_;
}

std::string EmvCardFlow::lastTerminalTime() const {
  std::lock_guard lock(mutex_);
  return terminalTime_;
}

std::string EmvCardFlow::lastReversalHex() const {
  // Written when the card declines what the server approved. A new 8200 does not clear it, so
  // after several transactions it may belong to an earlier one; the batch record below behaves the
  // same way.
  std::lock_guard lock(mutex_);
  return reversalHex_;
}

std::string EmvCardFlow::lastBatchHex() const {
  std::lock_guard lock(mutex_);
  return batchHex_;
}

}  // namespace sim
