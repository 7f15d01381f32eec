/*
 * Assembles card-data strings out of a prefix, length fields and hex text. The builders with
 * length fields check their input, work out the lengths through hexField and give nothing as soon
 * as one step fails; those taking a finalMessage or a DF41 value only add a prefix. Letter case
 * differs: the audio swipe and the terminal records keep the case of their fields, while the audio
 * replies and the cardDataTavroBT strings are upper-cased whole.
 */
#include "readers/facade/card_data_string.h"

#include <cctype>
#include <cstdio>

namespace {

// Empty text passes, so callers that need content check the size themselves. The cast matters
// because isxdigit is undefined for negative char values.
bool isHexDigits(std::string_view text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Whole bytes of hex digits.
bool isHex(std::string_view text) { return text.size() % 2 == 0 && isHexDigits(text); }

// The value in exactly `digits` hex digits, or nothing when it does not fit.
std::optional<std::string> hexField(long value, int digits, bool upperCase) {
  if (value < 0) return std::nullopt;
  // Each hex digit holds 4 bits: two digits give a limit of 256, so 255 becomes "FF" and 256 is
  // refused.
  long limit = 1L << (4 * digits);
  if (value >= limit) return std::nullopt;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, upperCase ? "%0*lX" : "%0*lx", digits, value);
  return std::string(buffer);
}

long bytesOf(std::string_view hex) { return static_cast<long>(hex.size() / 2); }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Prefix, the body's byte count in 4 hex digits, the body.
std::optional<std::string> framed(std::string_view prefix, const std::string& body,
                                  bool upperCase) {
  // Four digits cap the body at 65535 bytes; a 10-byte body gets "000a" or "000A" depending on
  // upperCase.
  auto length = hexField(bytesOf(body), 4, upperCase);
  if (!length) return std::nullopt;
  return std::string(prefix) + *length + body;
}

std::optional<std::string> replyWithPrefix(std::string_view prefix, std::string_view replyHex) {
  // The reply's first 7 bytes and its last byte frame the card data.
  if (!isHex(replyHex) || replyHex.size() < 16) return std::nullopt;
  // 14 characters go from the front and 2 from the end: a 20-character reply keeps 4, and the
  // shortest allowed, 16, leaves only the prefix.
  return upper(std::string(prefix) + std::string(replyHex.substr(14, replyHex.size() - 16)));
}

std::optional<std::string> terminalRecord(std::string_view prefix, std::string_view recordHex) {
  if (!isHex(recordHex)) return std::nullopt;
  auto length = hexField(bytesOf(recordHex), 4, true);
  if (!length) return std::nullopt;
  return std::string(prefix) + *length + std::string(recordHex);
}

}  // namespace

std::string characterHex(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
  return out;
}

std::optional<std::string> cardDataTavroAudioSwipe(const TavroAudioSwipe& s) {
  for (const auto* hex : {&s.encryptedTracks, &s.randomNumber, &s.ksn, &s.mac}) {
    if (!isHex(*hex)) return std::nullopt;
  }
  // Signed arithmetic lets a short track go negative, which hexField refuses: 40 characters give
  // -4, while 96 give 24, written "18".
  auto tracks = hexField((static_cast<long>(s.encryptedTracks.size()) - 48) / 2, 2, false);
  // Counts digits, not the bytes they fill in the body: 19 digits give "13" yet take 38 characters
  // of character hex.
  auto digits = hexField(static_cast<long>(s.cardNumber.size()), 2, false);
  if (s.encryptedTracks.size() < 48 || !tracks || !digits) return std::nullopt;
  std::string body = "0018" + *tracks + "0412" + *digits + s.encryptedTracks + s.randomNumber +
                     s.ksn + characterHex(s.cardNumber) + characterHex(s.expiryDate) + s.mac;
  return framed("FF00", body, false);
}

std::optional<std::string> cardDataTavroAudioReply(std::string_view replyHex) {
  return replyWithPrefix("FE00", replyHex);
}

std::optional<std::string> cardDataTavroAudioPrinterReply(std::string_view replyHex) {
  return replyWithPrefix("FD00", replyHex);
}

std::string cardDataZezudSwipe(std::string_view finalMessage) {
  return "FF" + std::string(finalMessage);
}

std::string cardDataZezudChip(std::string_view finalMessage) {
  return "FC" + std::string(finalMessage);
}

std::string cardDataDireRuzSwipe(std::string_view finalMessage) {
  return "FB" + std::string(finalMessage);
}

std::string cardDataDireRuzChip(std::string_view df41) { return "FA" + std::string(df41); }

std::optional<std::string> cardDataTerminalSwipe(std::string_view recordHex) {
  return terminalRecord("FB00", recordHex);
}

std::optional<std::string> cardDataTerminalChip(std::string_view recordHex) {
  return terminalRecord("FA00", recordHex);
}

std::optional<std::string> cardDataTavroBTSwipe(const TavroBTSwipe& s) {
  for (const auto* hex : {&s.encryptedTrack, &s.hardwareSerial, &s.psam, &s.cardNumber, &s.pinBlock,
                          &s.expiryDate, &s.mac}) {
    if (!isHex(*hex)) return std::nullopt;
  }
  if (s.encryptedTrack.size() < 56) return std::nullopt;
  auto tracks = hexField((static_cast<long>(s.encryptedTrack.size()) - 56) / 2, 2, true);
  // Counts the bytes of the hex field, unlike the audio swipe's digit count: 20 characters give
  // "0A".
  auto cardLength = hexField(bytesOf(s.cardNumber), 2, true);
  auto pinLength = hexField(bytesOf(s.pinBlock), 2, true);
  if (!tracks || !cardLength || !pinLength) return std::nullopt;
  std::string body = "0018" + *tracks + "0412" + *cardLength + s.encryptedTrack + s.hardwareSerial +
                     s.psam + s.cardNumber + *pinLength + s.pinBlock + s.expiryDate + s.mac;
  auto whole = framed("FB00", body, true);
  if (!whole) return std::nullopt;
  // The length fields are upper case already; this raises the hex fields, which may arrive in
  // lower case.
  return upper(*whole);
}

std::optional<std::string> cardDataTavroBTChip(const TavroBTChip& c) {
  for (const auto* hex : {&c.iccData, &c.hardwareSerial, &c.psam, &c.encryptedCardNumber,
                          &c.pinBlock, &c.expiryDate, &c.mac}) {
    if (!isHex(*hex)) return std::nullopt;
  }
  // Only the characters are checked, since an odd length is fine here: characterHex later writes
  // two digits for each one.
  if (!isHexDigits(c.cardSequenceNumber)) return std::nullopt;
  if (c.iccData.size() < 8 || c.encryptedCardNumber.size() < 8) return std::nullopt;
  // This length takes four digits and the card number's two: 208 characters of ICC data give 100,
  // written "0064".
  auto icc = hexField((static_cast<long>(c.iccData.size()) - 8) / 2, 4, true);
  auto cardNumber = hexField((static_cast<long>(c.encryptedCardNumber.size()) - 8) / 2, 2, true);
  auto pinLength = hexField(bytesOf(c.pinBlock), 2, true);
  if (!icc || !cardNumber || !pinLength) return std::nullopt;
  // A card without a sequence number has no sequence text.
  const std::string sequence = c.cardSequenceNumber.empty() ? "" : characterHex("0" + c.cardSequenceNumber);
  // A sequence number of "01" becomes "001" and so "303031"; an empty PIN block still writes its
  // length, "00".
  std::string body = *icc + "040412" + *cardNumber + c.iccData + c.hardwareSerial + c.psam +
                     c.encryptedCardNumber + sequence + *pinLength +
                     c.pinBlock + c.expiryDate + c.mac;
  auto whole = framed("FA00", body, true);
  if (!whole) return std::nullopt;
  return upper(*whole);
}
