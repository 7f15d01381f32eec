/*
 * Turns the hex text of a card record back into clear fields and judges its MAC. decode picks the
 * layout by type, and decodeStripe or decodeChip cuts the fields in wire order and decrypts them.
 * The PIN comes after that, because pinOf needs the account number they find. Layout and
 * decryption errors end in error_ with no record, while a wrong MAC or an unreadable PIN block
 * still gives a record, with macValid false or pin unset.
 */
#include "tests/sim/zf200/terminal_record_decoder.h"

#include <algorithm>

#include "tests/sim/zf200/sim_zf200.h"

namespace sim {

namespace {

std::string decoderHex(const Bytes& bytes) { return platform::bytes::hexEncode(bytes, true); }

std::string decoderWithoutF(std::string text) {
  std::erase(text, 'F');
  return text;
}

// A hex number of the text at `at` (`digits` characters); none when it is
// not there or no hex.
std::optional<std::size_t> decoderHexNumber(const std::string& text, std::size_t at, std::size_t digits) {
  // Reads upper-case hex only, as decoderHex writes it: "25" gives 37. The size check also covers
  // a position past the end.
  if (text.size() < at + digits) return std::nullopt;
  std::size_t value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::size_t>(digit);
  }
  return value;
}

// The fields both layouts end with: PIN marker, PIN block, its random,
// expiry, MAC and its random.
void decoderTakeClosingFields(Zf200Reader& in, TerminalRecord& record) {
  // These fields take 25 bytes. The caller checks in.ok afterwards, once for all of them.
  record.pinMarker = in.byte();
  record.pinBlock = in.take(8);
  record.pinRandom = in.take(4);
  record.expiry = in.take(4);
  record.mac = in.take(4);
  record.macRandom = in.take(4);
}

}  // namespace

TerminalRecordDecoder::TerminalRecordDecoder(std::string transNo, std::string orderId)
    : transNo_(std::move(transNo)), orderId_(std::move(orderId)) {}

Bytes TerminalRecordDecoder::sessionKey(const Bytes& random) const {
  // Random value 11223344 and log number 000123 give the parameter 11223344FF000123. The log
  // number must be six hex digits to fill the 8 bytes; if the text does not decode, the empty
  // parameter selects key 1 itself.
  const auto parameter = platform::bytes::hexDecode(decoderHex(random) + "FF" + transNo_);
  return zf200SessionKey(parameter.value_or(Bytes{}));
}

std::optional<TerminalRecord> TerminalRecordDecoder::fail(std::string why) {
  reject(std::move(why));
  return std::nullopt;
}

bool TerminalRecordDecoder::reject(std::string why) {
  error_ = std::move(why);
  return false;
}

std::optional<TerminalRecord> TerminalRecordDecoder::decode(int type, const std::string& hex) {
  error_.clear();
  const auto bytes = platform::bytes::hexDecode(hex);
  if (!bytes) return fail("the record is no hex text");
  // hexDecode may accept lower case, so encoding the bytes again shows whether the text was upper
  // case.
  if (hex != platform::bytes::hexEncode(*bytes, true)) return fail("the record's hex is not upper case");
  Zf200Reader in{*bytes};
  TerminalRecord record;
  record.type = type;
  // True means failure. An unknown type reaches no decoder and leaves error_ empty, which is how
  // the next line tells it apart.
  if (type == 2 ? !decodeStripe(in, record) : type == 1 ? !decodeChip(in, record) : true) {
    if (error_.empty()) error_ = "no record of type " + std::to_string(type);
    return std::nullopt;
  }
  if (!in.complete()) return fail("the record does not end with its MAC random value");

  // The PIN block: none for all zeros (no PIN was taken).
  if (record.pinBlock != Bytes(8, 0)) {
    const Bytes clear = zf200TripleDes(sessionKey(record.pinRandom), record.pinBlock, false);
    record.pin = pinOf(clear, record.pan);
  }
  // The order of the parts is part of the MAC: ciphertext, its random, PIN block, its random,
  // identity, order id. Zeros then fill the last block, so 45 bytes become 48 and 48 stay 48.
  record.macInput = record.cipher;
  for (const Bytes* part : {&record.cipherRandom, &record.pinBlock, &record.pinRandom, &record.identity})
    record.macInput = zf200Append(record.macInput, *part);
  record.macInput = zf200Append(record.macInput, platform::bytes::fromString(orderId_));
  record.macInput.resize((record.macInput.size() + 7) / 8 * 8, 0);
  const Bytes mac = zf200RetailMac(sessionKey(record.macRandom), record.macInput);
  // The record carries the first 4 of the 8 MAC bytes. The size test comes first because
  // zf200RetailMac returns nothing on failure.
  record.macValid = mac.size() == 8 && Bytes(mac.begin(), mac.begin() + 4) == record.mac;
  return record;
}

bool TerminalRecordDecoder::decodeStripe(Zf200Reader& in, TerminalRecord& record) {
  record.lengths = in.take(6);
  if (!in.ok) return reject("the stripe record is cut short");
  const Bytes& n = record.lengths;
  if (n[0] != 0x00 || n[3] != 0x04) return reject("the stripe record's marker or random length is wrong");
  // n[1] and n[2] are the byte lengths of tracks 2 and 3 before padding: 19 and 0 give 24 bytes of
  // ciphertext.
  record.cipher = in.take((std::size_t{n[1]} + n[2] + 7) / 8 * 8);
  record.cipherRandom = in.take(4);
  record.identity = in.take(n[4]);
  record.panField = in.take(n[5]);
  decoderTakeClosingFields(in, record);
  if (!in.ok) return reject("the stripe record is cut short");

  const Bytes plain = zf200TripleDes(sessionKey(record.cipherRandom), record.cipher, false, true);
  // zf200TripleDes returns an empty result on failure, which the size comparison catches.
  if (plain.size() != record.cipher.size()) return reject("the track ciphertext does not decrypt");
  record.plaintext = decoderHex(plain);
  // Lengths count bytes but the text is hex, hence the doubling: 19 bytes are 38 characters.
  record.track2 = decoderWithoutF(record.plaintext.substr(0, 2 * std::size_t{n[1]}));
  record.track3 = decoderWithoutF(record.plaintext.substr(2 * std::size_t{n[1]}, 2 * std::size_t{n[2]}));
  record.pan = platform::bytes::toString(record.panField);
  return true;
}

bool TerminalRecordDecoder::decodeChip(Zf200Reader& in, TerminalRecord& record) {
  record.lengths = in.take(6);
  if (!in.ok) return reject("the chip record is cut short");
  const Bytes& n = record.lengths;
  if (n[2] != 0x04 || n[3] != 0x04) return reject("the chip record's random lengths are wrong");
  // A two-byte length, high byte first: 01 20 is 288. It is not rounded up, so a length that is no
  // multiple of 8 fails at the decryption.
  record.cipher = in.take(std::size_t{n[0]} << 8 | n[1]);
  record.cipherRandom = in.take(4);
  record.identity = in.take(n[4]);
  record.panField = in.take(n[5]);
  record.panRandom = in.take(4);
  const Bytes sequence = in.take(3);
  record.sequence.assign(sequence.begin(), sequence.end());
  decoderTakeClosingFields(in, record);
  if (!in.ok) return reject("the chip record is cut short");

  const Bytes plain = zf200TripleDes(sessionKey(record.cipherRandom), record.cipher, false, true);
  if (plain.size() != record.cipher.size()) return reject("the chip ciphertext does not decrypt");
  record.plaintext = decoderHex(plain);
  // The inner lengths count hex characters, not bytes. With "25" track 2 takes 37 characters from
  // 2, field 55's length stands at 39 and its text starts at 43; padding behind it is ignored.
  const auto track2Length = decoderHexNumber(record.plaintext, 0, 2);
  const auto field55Length = track2Length ? decoderHexNumber(record.plaintext, 2 + *track2Length, 4)
                                          : std::nullopt;
  if (!field55Length || record.plaintext.size() < 6 + *track2Length + *field55Length)
    return reject("the chip plaintext does not hold its lengths");
  record.track2 = record.plaintext.substr(2, *track2Length);
  record.field55 = record.plaintext.substr(6 + *track2Length, *field55Length);

  const Bytes panPlain = zf200TripleDes(sessionKey(record.panRandom), record.panField, false, true);
  if (panPlain.size() != record.panField.size()) return reject("the card number does not decrypt");
  record.panText = decoderHex(panPlain);
  // The count is hex too: "13" announces 19 digits.
  const auto digits = decoderHexNumber(record.panText, 0, 2);
  if (!digits || record.panText.size() < 2 + *digits) return reject("the card number plaintext is short");
  record.pan = record.panText.substr(2, *digits);
  return true;
}

std::optional<std::string> TerminalRecordDecoder::pinOf(const Bytes& clearBlock, const std::string& pan) {
  if (clearBlock.size() != 8 || pan.empty()) return std::nullopt;
  // The block uses the last 12 digits before the check digit: 1234567890123456 gives the field
  // 0000456789012345. The XOR below takes it out again.
  std::string digits = pan.substr(0, pan.size() - 1);
  if (digits.size() > 12) digits = digits.substr(digits.size() - 12);
  const auto panField = platform::bytes::hexDecode("0000" + std::string(12 - digits.size(), '0') + digits);
  if (!panField) return std::nullopt;
  Bytes field(8);
  for (std::size_t i = 0; i < 8; ++i) field[i] = clearBlock[i] ^ (*panField)[i];
  const std::string text = decoderHex(field);
  // A clear field 041234FFFFFFFFFF has format 0, length 4 and PIN 1234. The limit of 12 keeps both
  // substr calls inside the 16 characters.
  const auto length = decoderHexNumber(text, 1, 1);
  if (text[0] != '0' || !length || *length < 4 || *length > 12) return std::nullopt;
  const std::string pin = text.substr(2, *length);
  const std::string filler = text.substr(2 + *length);
  if (!std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      filler != std::string(filler.size(), 'F'))
    return std::nullopt;
  return pin;
}

}  // namespace sim
