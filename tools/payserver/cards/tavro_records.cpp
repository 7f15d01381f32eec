// The second vendor's records. Its audio readers and its Bluetooth reader
// encrypt with single DES under their own keys; the keypad readers put the
// PIN keyed on them into the record.
#include <algorithm>

#include "tools/payserver/cards/card_proof.h"
#include "tools/payserver/cards/reader_keys.h"
#include "tools/payserver/cards/record_formats.h"

namespace payserver::cards {

namespace {

// DES in ECB over whole blocks; nothing for anything else.
std::optional<Bytes> tavroDecrypt(const std::array<std::uint8_t, 8>& key, ByteView data) {
  if (data.empty()) return std::nullopt;
  return platform::bytes::desDecrypt(key, data);
}

// The card number a reader encrypted as its digits' characters.
std::optional<std::string> tavroCardNumber(const std::array<std::uint8_t, 8>& key,
                                           ByteView encrypted) {
  const auto clear = tavroDecrypt(key, encrypted);
  if (!clear) return std::nullopt;
  std::string number = withoutZeroFill(*clear);
  if (!isCardNumber(number)) return std::nullopt;
  return number;
}

// The Bluetooth reader's records end with the PIN field (a length byte and
// the block), the expiry date (YYMM in its characters) and the MAC (8).
struct TavroClosing {
  ByteView pinField;
  std::string expiry;
};
// The closing fields, when the record ends there.
std::optional<TavroClosing> tavroClosingAt(RecordCursor rest) {
  TavroClosing closing;
  closing.pinField = rest.block();
  closing.expiry = platform::bytes::toString(rest.take(4));
  rest.take(8);
  if (!rest.finished()) return std::nullopt;
  return closing;
}

// The tracks a reader encrypted, in the clear: the reading with them as the
// card's track 2 when they read as one (card_standing.h).
CardReading withClearTracks(CardReading reading, const std::optional<Bytes>& clear) {
  if (!clear) return reading;
  std::string tracks = withoutZeroFill(*clear);
  return readTrack2(tracks) ? withTrack(std::move(reading), std::move(tracks)) : reading;
}

// The Bluetooth reader's PIN field: empty when no PIN was keyed, else the
// ISO format 0 block under its key.
CardReading tavroBluetoothCard(std::string cardNumber, ByteView pinField) {
  if (pinField.empty()) return paidWith(std::move(cardNumber), PinEntry::Reader);
  const auto clear =
      pinField.size() == 8 ? tavroDecrypt(keys::kTavroBluetooth, pinField) : std::nullopt;
  const auto pin = clear ? isoFormat0Pin(*clear, cardNumber) : std::nullopt;
  if (!pin) return refused("the PIN block is no PIN block of the card");
  return paidWith(std::move(cardNumber), PinEntry::Reader, pin);
}

}  // namespace

CardReading readTavroAudioSwipe(ByteView body) {
  // "0018", the tracks' bytes beyond 24, "0412", the card number's digit
  // count; the encrypted tracks lead the fields that follow.
  RecordCursor in(body);
  const ByteView head = in.take(6);
  if (!in.ok() || head[0] != 0x00 || head[1] != 0x18 || head[3] != 0x04 || head[4] != 0x12)
    return refused("the swipe record's head is wrong");
  const ByteView tracks = in.take(std::size_t{24} + head[2]);
  if (!in.ok()) return refused("the swipe record is cut short");
  const auto clear = tavroDecrypt(keys::kTavroAudio, tracks);
  const auto number = clear ? track2CardNumber(withoutZeroFill(*clear)) : std::nullopt;
  if (!number || number->size() != head[5]) return refused("the tracks hold no card number");
  // Tracks that decrypt under the reader's key to the card prove the record.
  return withClearTracks(provenByReader(paidWith(*number, PinEntry::Phone)), clear);
}

CardReading readTavroAudioReply(ByteView reply) {
  // The reply's data length and data: flags, then blocks of a length byte
  // each: the encrypted card number (flag 0x08), the tracks, the PIN, the
  // PSAM number and, when bytes remain, the hardware serial number and the
  // MAC.
  RecordCursor outer(reply);
  const ByteView length = outer.take(2);
  const ByteView data = outer.take(outer.ok() ? std::size_t{length[0]} << 8 | length[1] : 0);
  if (!outer.finished()) return refused("the reply's data length is not its length");
  RecordCursor in(data);
  const std::uint8_t flags = in.byte();
  if (!(flags & 0x08)) return refused("the reply holds no card number");
  const ByteView cardNumber = in.block();
  const ByteView tracks = in.block();
  const ByteView pinBlock = in.block();
  in.block();
  if (in.left() > 0) {
    in.block();
    in.block();
  }
  if (!in.finished()) return refused("the reply's blocks do not fill it");
  // A card number that decrypts under the reader's key proves the record.
  auto number = tavroCardNumber(keys::kTavroAudio, cardNumber);
  if (!number) return refused("the card number does not decrypt");
  const auto clearTracks = tavroDecrypt(keys::kTavroAudio, tracks.first(tracks.size() / 8 * 8));
  if (pinBlock.empty()) return withClearTracks(provenByReader(paidWith(*number, PinEntry::Reader)), clearTracks);
  // The PIN's digits followed by the card number's last twelve.
  const auto clear = tavroDecrypt(keys::kTavroAudio, pinBlock);
  const std::string text = clear ? withoutZeroFill(*clear) : std::string();
  const std::string account = number->substr(number->size() - 12);
  const std::string pin = text.substr(0, text.size() - std::min(text.size(), account.size()));
  if (!text.ends_with(account) || pin.size() > 12 || !isDecimal(pin))
    return refused("the PIN block is no PIN block of the card");
  return withClearTracks(provenByReader(paidWith(*number, PinEntry::Reader, pin)), clearTracks);
}

CardReading readTavroBluetooth(bool chip, ByteView record) {
  RecordCursor in(record);
  const ByteView head = in.take(6);
  if (!in.ok()) return refused("the record is cut short");
  if (!chip) {
    // 00, 18, the tracks' bytes beyond 28, 04, 12 (hardware serial and PSAM
    // number), the card number's length; then the tracks, the two numbers
    // and the card number in its characters.
    if (head[0] != 0x00 || head[1] != 0x18 || head[3] != 0x04 || head[4] != 0x12)
      return refused("the stripe record's head is wrong");
    const ByteView tracks = in.take(std::size_t{28} + head[2]);
    in.take(18);
    const std::string number = platform::bytes::toString(in.take(head[5]));
    const auto closing = tavroClosingAt(in);
    if (!closing) return refused("the stripe record's fields do not fill it");
    CardReading reading = withExpiry(tavroBluetoothCard(number, closing->pinField), closing->expiry);
    // The card number travels in its characters too: the record is the
    // reader's when its encrypted track 2 holds that number.
    const auto clear = tavroDecrypt(keys::kTavroBluetooth, tracks.first(tracks.size() / 8 * 8));
    const auto trackNumber = clear ? track2CardNumber(withoutZeroFill(*clear)) : std::nullopt;
    return trackNumber == number ? withClearTracks(provenByReader(std::move(reading)), clear) : reading;
  }
  // The ICC data's bytes beyond 4 (two bytes), 04, 04, 12, the encrypted
  // card number's bytes beyond 4; then the ICC data, the hardware serial
  // and PSAM numbers, the encrypted card number and the sequence number's
  // three characters (none for a card without one).
  if (head[2] != 0x04 || head[3] != 0x04 || head[4] != 0x12)
    return refused("the chip record's head is wrong");
  in.take((std::size_t{head[0]} << 8 | head[1]) + 4 + 18);
  const ByteView encrypted = in.take(std::size_t{head[5]} + 4);
  RecordCursor withSequence = in;
  withSequence.take(3);
  auto closing = tavroClosingAt(withSequence);
  if (!closing) closing = tavroClosingAt(in);
  if (!closing) return refused("the chip record's fields do not fill it");
  auto number = tavroCardNumber(keys::kTavroBluetooth, encrypted);
  if (!number) return refused("the card number does not decrypt");
  return withExpiry(provenByReader(tavroBluetoothCard(*number, closing->pinField)), closing->expiry);
}

}  // namespace payserver::cards
