// The ZF200 terminal's protected card data. The terminal encrypts the
// tracks or the chip data and, on a chip card, the card number, takes the
// PIN on its keypad and MACs the record, each under a session key of its
// key 1 and an 8-byte parameter: a random value of the record, FF and the
// payment's log number. The MAC covers the order number, so a record is
// good for its own payment only.
#include <algorithm>

#include "tools/payserver/cards/reader_keys.h"
#include "tools/payserver/cards/record_formats.h"

namespace payserver::cards {

namespace {

using platform::bytes::CipherMode;

const Bytes kTerminalZeroIv(8, 0);

// 3DES(key 1, P) followed by 3DES(key 1, P inverted).
std::optional<Bytes> terminalSessionKey(ByteView random, std::string_view transLogNo) {
  const auto logNumber = platform::bytes::hexDecode(transLogNo);
  if (random.size() != 4 || !logNumber || logNumber->size() != 3) return std::nullopt;
  Bytes parameter(random.begin(), random.end());
  parameter.push_back(0xFF);
  parameter.insert(parameter.end(), logNumber->begin(), logNumber->end());
  Bytes inverted = parameter;
  for (auto& b : inverted) b = static_cast<std::uint8_t>(~b);
  auto key = platform::bytes::tripleDesEncrypt(keys::kTerminal, parameter);
  const auto right = platform::bytes::tripleDesEncrypt(keys::kTerminal, inverted);
  if (!key || !right) return std::nullopt;
  key->insert(key->end(), right->begin(), right->end());
  return key;
}

// ISO/IEC 9797-1 MAC algorithm 3: DES-CBC under the left half, the last
// block decrypted under the right half and encrypted under the left.
std::optional<Bytes> terminalMac(ByteView key, ByteView input) {
  const auto chained =
      platform::bytes::desEncrypt(key.first(8), input, CipherMode::CBC, kTerminalZeroIv);
  if (!chained || chained->size() < 8) return std::nullopt;
  const auto middle = platform::bytes::desDecrypt(key.subspan(8, 8), ByteView(*chained).last(8));
  return middle ? platform::bytes::desEncrypt(key.first(8), *middle) : std::nullopt;
}

// The fields of a record that the MAC and the PIN need.
struct TerminalFields {
  ByteView cipher;  // the tracks or the chip data
  ByteView cipherRandom;
  ByteView identity;
  ByteView pinBlock;
  ByteView pinRandom;
  ByteView mac;
  ByteView macRandom;
  ByteView expiry;  // YYMM in its characters
};

// Both layouts end alike: 0C (the PIN block and its random value follow),
// the PIN block, its random value, the expiry date, the MAC and its random
// value.
bool readTerminalClosing(RecordCursor& in, TerminalFields& f) {
  const std::uint8_t marker = in.byte();
  f.pinBlock = in.take(8);
  f.pinRandom = in.take(4);
  f.expiry = in.take(4);
  f.mac = in.take(4);
  f.macRandom = in.take(4);
  return in.finished() && marker == 0x0C;
}

bool terminalMacHolds(const TerminalFields& f, const PaymentBinding& binding) {
  const auto key = terminalSessionKey(f.macRandom, binding.transLogNo);
  if (!key) return false;
  Bytes input;
  for (ByteView part : {f.cipher, f.cipherRandom, f.pinBlock, f.pinRandom, f.identity})
    input.insert(input.end(), part.begin(), part.end());
  input.insert(input.end(), binding.orderId.begin(), binding.orderId.end());
  input.resize((input.size() + 7) / 8 * 8, 0);
  const auto mac = terminalMac(*key, input);
  return mac && std::equal(f.mac.begin(), f.mac.end(), mac->begin());
}

// The card number's plaintext: its digit count (one byte), the digits two
// to a byte, filled up with "F" and zeros.
std::optional<std::string> terminalCardNumber(ByteView cipher, ByteView random,
                                              std::string_view transLogNo) {
  const auto key = terminalSessionKey(random, transLogNo);
  const auto clear =
      key ? platform::bytes::tripleDesDecrypt(*key, cipher, CipherMode::CBC, kTerminalZeroIv)
          : std::nullopt;
  if (!clear || clear->empty()) return std::nullopt;
  const std::string text = platform::bytes::hexEncode(*clear, true);
  const std::size_t digits = (*clear)[0];
  if (text.size() < 2 + digits) return std::nullopt;
  return text.substr(2, digits);
}

}  // namespace

CardReading readTerminal(bool chip, ByteView record, const PaymentBinding& binding) {
  RecordCursor in(record);
  const ByteView head = in.take(6);
  if (!in.ok()) return refused("the record is cut short");
  TerminalFields f;
  std::optional<std::string> number;
  if (!chip) {
    // 00, the track 2 and track 3 lengths, 04, the identity's length, the
    // card number's; then the tracks (whole blocks), their random value, the
    // identity and the card number in its characters.
    if (head[0] != 0x00 || head[3] != 0x04) return refused("the stripe record's head is wrong");
    f.cipher = in.take((std::size_t{head[1]} + head[2] + 7) / 8 * 8);
    f.cipherRandom = in.take(4);
    f.identity = in.take(head[4]);
    number = platform::bytes::toString(in.take(head[5]));
    if (!readTerminalClosing(in, f)) return refused("the stripe record's fields do not fill it");
  } else {
    // The chip data's length (two bytes), 04, 04, the identity's length,
    // the encrypted card number's; then the chip data, its random value, the
    // identity, the card number and its random value, the sequence number.
    if (head[2] != 0x04 || head[3] != 0x04) return refused("the chip record's head is wrong");
    f.cipher = in.take(std::size_t{head[0]} << 8 | head[1]);
    f.cipherRandom = in.take(4);
    f.identity = in.take(head[4]);
    const ByteView numberCipher = in.take(head[5]);
    const ByteView numberRandom = in.take(4);
    in.take(3);
    if (!readTerminalClosing(in, f)) return refused("the chip record's fields do not fill it");
    number = terminalCardNumber(numberCipher, numberRandom, binding.transLogNo);
    if (!number) return refused("the card number does not decrypt");
  }
  if (!terminalMacHolds(f, binding)) return refused("the MAC does not hold for this payment");
  const std::string expiry = platform::bytes::toString(f.expiry);
  // An all-zero block: the cardholder keyed no PIN.
  // The MAC under the terminal's key proves the record (card_proof.h).
  if (std::all_of(f.pinBlock.begin(), f.pinBlock.end(), [](std::uint8_t b) { return b == 0; }))
    return withExpiry(provenByReader(paidWith(*number, PinEntry::Reader)), expiry);
  const auto key = terminalSessionKey(f.pinRandom, binding.transLogNo);
  const auto clear = key ? platform::bytes::tripleDesDecrypt(*key, f.pinBlock) : std::nullopt;
  const auto pin = clear ? isoFormat0Pin(*clear, *number) : std::nullopt;
  if (!pin) return refused("the PIN block is no PIN block of the card");
  return withExpiry(provenByReader(paidWith(*number, PinEntry::Reader, pin)), expiry);
}

}  // namespace payserver::cards
