/*
 * Turns the card-data string into a CardRecord: the prefix picks a row of the kind table, the hex
 * after it is decoded and checked, and the row's decoder reads the bytes. The rest is what
 * decoders share: a cursor whose failure sticks, builders that start a reading and add proof,
 * track or expiry to it, and checks of numbers, tracks and PIN blocks. Malformed input comes back
 * as a reading without a card, with the problem in words.
 */
#include "tools/payserver/cards/card_record.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "tools/payserver/cards/record_formats.h"

namespace payserver::cards {

namespace {

using RecordReader = CardReading (*)(ByteView record, const PaymentBinding& binding);

struct RecordKind {
  std::string_view prefix;
  // Four hex digits of the record's byte count follow the prefix.
  bool counted;
  // Gets bytes already decoded from hex, at least one of them, with the byte count checked where
  // the kind has one.
  RecordReader read;
};

// The terminal and the Tavro Bluetooth reader share the prefixes "FB00"
// and "FA00": a terminal record carries the terminal's MAC over the
// payment, the other is taken for a Tavro record.
CardReading readBluetoothRecord(bool chip, ByteView record, const PaymentBinding& binding) {
  CardReading terminal = readTerminal(chip, record, binding);
  if (terminal.card) return terminal;
  // Also reached when a terminal record fails its own check, so the problem joins both reasons.
  CardReading tavro = readTavroBluetooth(chip, record);
  if (!tavro.card)
    tavro.problem =
        "no terminal record (" + terminal.problem + ") nor Tavro record (" + tavro.problem + ")";
  return tavro;
}

// Longer prefixes first: "FF00" is a Tavro record, "FF" with anything else
// a first-vendor one.
constexpr std::array<RecordKind, 9> kRecordKinds = {{
    {"FF00", true, [](ByteView r, const PaymentBinding&) { return readTavroAudioSwipe(r); }},
    {"FE00", false, [](ByteView r, const PaymentBinding&) { return readTavroAudioReply(r); }},
    {"FD00", false, [](ByteView r, const PaymentBinding&) { return readTavroAudioReply(r); }},
    {"FB00", true,
     [](ByteView r, const PaymentBinding& b) { return readBluetoothRecord(false, r, b); }},
    {"FA00", true,
     [](ByteView r, const PaymentBinding& b) { return readBluetoothRecord(true, r, b); }},
    {"FF", false, [](ByteView r, const PaymentBinding&) { return readFirstVendorSwipe(r); }},
    {"FC", false, [](ByteView r, const PaymentBinding&) { return readFirstVendorChip(r); }},
    {"FB", false, [](ByteView r, const PaymentBinding&) { return readPadSwipe(r); }},
    {"FA", false, [](ByteView r, const PaymentBinding&) { return readPadChip(r); }},
}};

const RecordKind* recordKindOf(std::string_view cardInfo) {
  const auto kind =
      std::find_if(kRecordKinds.begin(), kRecordKinds.end(),
                   [&](const RecordKind& k) { return cardInfo.starts_with(k.prefix); });
  return kind == kRecordKinds.end() ? nullptr : &*kind;
}

}  // namespace

std::string_view cardRecordKind(std::string_view cardInfo) {
  const RecordKind* kind = recordKindOf(cardInfo);
  // The view is of the table's prefix, not of cardInfo, so it outlives the text passed in.
  return kind ? kind->prefix : std::string_view();
}

CardReading readCardRecord(std::string_view cardInfo, const PaymentBinding& binding) {
  const RecordKind* kind = recordKindOf(cardInfo);
  if (!kind) return refused("no known kind prefix");
  std::string_view hex = cardInfo.substr(kind->prefix.size());
  std::optional<std::size_t> count;
  if (kind->counted) {
    std::size_t value = 0;
    // After the prefix, "0003A1B2C3" gives a count of 3 and leaves "A1B2C3", three bytes. The end
    // is capped so that a short string is not read past, and the parse must reach it, so "00G3" is
    // refused.
    const char* end = hex.data() + std::min<std::size_t>(4, hex.size());
    const auto [stop, error] = std::from_chars(hex.data(), end, value, 16);
    if (hex.size() < 4 || error != std::errc() || stop != end)
      return refused("no byte count after the prefix");
    count = value;
    hex.remove_prefix(4);
  }
  const auto record = platform::bytes::hexDecode(hex);
  if (!record || record->empty()) return refused("the record is no hex");
  if (count && *count != record->size())
    return refused("the record's byte count is not its length");
  return kind->read(*record, binding);
}

std::string maskedCardNumber(std::string_view cardNumber) {
  // The cap keeps the subtraction from wrapping below zero; a text shorter than four characters is
  // shown whole.
  return "************" + std::string(cardNumber.substr(
                              cardNumber.size() - std::min<std::size_t>(4, cardNumber.size())));
}

// ---- Shared by the decoders ----

std::uint8_t RecordCursor::byte() {
  const ByteView one = take(1);
  return one.empty() ? 0 : one[0];
}

ByteView RecordCursor::take(std::size_t count) {
  // One read past the end fails the cursor for good: this and every later take is empty and byte()
  // gives 0, so a decoder can read all its fields and test the state once. The views point into
  // the record's bytes and must not outlive them.
  if (!ok_ || count > left()) {
    ok_ = false;
    return {};
  }
  const ByteView out = bytes_.subspan(at_, count);
  at_ += count;
  return out;
}

// A length byte, then that many bytes; a missing length byte reads as 0 and leaves the cursor
// failed.
ByteView RecordCursor::block() { return take(byte()); }

CardReading refused(std::string problem) { return {std::nullopt, std::move(problem)}; }

CardReading paidWith(std::string cardNumber, PinEntry entry, std::optional<std::string> readerPin) {
  if (!isCardNumber(cardNumber)) return refused("the card number is not 12 to 19 digits");
  return {CardRecord{std::move(cardNumber), entry, std::move(readerPin), std::nullopt, std::nullopt, false}, {}};
}

CardReading provenByReader(CardReading reading) {
  // A refused reading passes through unchanged, here and in the next two builders, so decoders can
  // chain them without testing for a card first.
  if (reading.card) reading.card->readerProven = true;
  return reading;
}

CardReading withTrack(CardReading reading, std::string track2) {
  if (reading.card) reading.card->track2 = std::move(track2);
  return reading;
}

CardReading withExpiry(CardReading reading, std::string expiry) {
  if (reading.card) reading.card->expiry = std::move(expiry);
  return reading;
}

bool isDecimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isCardNumber(std::string_view text) {
  return text.size() >= 12 && text.size() <= 19 && isDecimal(text);
}

std::string withoutZeroFill(ByteView bytes) {
  // Only zeros at the end go; one between other bytes stays.
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == 0) --end;
  return platform::bytes::toString(bytes.first(end));
}

std::optional<std::string> track2CardNumber(std::string_view track) {
  if (track.starts_with(';')) track.remove_prefix(1);
  const std::string_view number = track.substr(0, track.find_first_of("=D"));
  // Equal sizes mean that no separator was found, since substr then gave back the whole track.
  if (number.size() == track.size() || !isCardNumber(number)) return std::nullopt;
  return std::string(number);
}

// The clear block is the PIN field XORed with the account field, so a second XOR gives the PIN
// field back. With account digits 000123456789, the block 041234FEDCBA9876 becomes
// 041234FFFFFFFFFF: format 0, length 4, PIN 1234.
std::optional<std::string> isoFormat0Pin(ByteView clearBlock, std::string_view cardNumber) {
  if (clearBlock.size() != 8 || !isCardNumber(cardNumber)) return std::nullopt;
  // The account field: "0000" and the twelve digits left of the check
  // digit, zero-filled on the left.
  const std::string_view body = cardNumber.substr(0, cardNumber.size() - 1);
  // A card number of 12 to 19 digits leaves a body of 11 to 18; one of 11 gets a zero in front
  // below.
  const std::string_view account = body.substr(body.size() > 12 ? body.size() - 12 : 0);
  const auto accountField = platform::bytes::hexDecode(
      "0000" + std::string(12 - account.size(), '0') + std::string(account));
  if (!accountField) return std::nullopt;
  Bytes pinField(8);
  for (std::size_t i = 0; i < 8; ++i) pinField[i] = clearBlock[i] ^ (*accountField)[i];
  // "0", the PIN's length, its digits, "F" filling the rest.
  const std::string field = platform::bytes::hexEncode(pinField, true);
  const std::size_t length = field[1] >= 'A' ? static_cast<std::size_t>(field[1] - 'A' + 10)
                                             : static_cast<std::size_t>(field[1] - '0');
  // The upper limit also leaves at least two filler digits of the 16, so both substr calls stay in
  // range.
  if (field[0] != '0' || length < 4 || length > 12) return std::nullopt;
  const std::string pin = field.substr(2, length);
  const std::string_view fill = std::string_view(field).substr(2 + length);
  if (!isDecimal(pin) || fill.find_first_not_of('F') != std::string::npos) return std::nullopt;
  return pin;
}

}  // namespace payserver::cards
