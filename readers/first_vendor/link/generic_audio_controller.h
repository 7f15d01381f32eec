// The link-layer hub of the first vendor's readers: the one object through
// which every reader controller talks to its reader.
//
// This part of it carries the conversions the controllers share: hex text
// and bytes, small numbers, BER-style TLV (parse, build, filter, the
// reader's named card-data tags), the vendor's tag names, the ISO 4217
// minor units, padding, the two check bytes, triple-DES CBC and the
// mapping-byte command payloads. They keep no state, so they are static:
// callable on the class or on the shared hub alike.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value_fwd.h"

class GA_GenericAudioController {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;
  // Tag as upper-case hex text to value (or whole item) as upper-case hex
  // text.
  using TlvDict = std::map<std::string, std::string>;
  // The fields of a mapping-byte reply in order: name and length in bytes,
  // -1 for a field that carries its own one-byte length.
  using MappingFieldList = std::vector<std::pair<std::string, int>>;

  // ---- Hex and text ----
  // An odd-length text is read with a leading "0"; each pair of characters
  // gives one byte from its leading hex digits (0 when it has none).
  static Bytes hexStringToBytes(std::string_view text);
  // The first byte of hexStringToBytes; 0 for the empty text.
  static std::uint8_t hexStringToUnsignedChar(std::string_view text);
  // The leading hex digits as one number; 0 when there are none. A number
  // beyond 32 bits saturates at FFFFFFFF, answered as a 32-bit int.
  static int hexStringToInt(std::string_view text);
  // Each byte of the text as two hex digits ("" for the empty text).
  static std::string asciiStringToHexString(std::string_view text);
  // Each pair of hex digits (an odd last digit ignored) as one character
  // whose code is that byte.
  static std::string hexStringToAscii(std::string_view text);
  // Upper-case hex; "" for no bytes.
  static std::string nsDataToHexString(ByteView data);
  // Hex of the first `dataLength` bytes; "" when that is below 1.
  static std::string convertUnsignedCharArrayToString(const std::uint8_t* data, int dataLength);
  // Position (in UTF-16 units) of the first occurrence of the needle; -1
  // when absent or empty.
  static int indexOf(std::string_view needle, std::string_view originalString);
  // Whether the needle occurs (never for an empty needle).
  static bool isContainString(std::string_view text, std::string_view containString);
  // (length of the text - length with every occurrence removed) / length
  // of the needle, lengths in UTF-16 units; 0 for an empty needle.
  static int countOccurencesOfString(std::string_view text, std::string_view searchString);
  // No character outside 0-9 (the empty text is numeric).
  static bool isNumeric(std::string_view text);
  // A range of `subLength` from `fromIdx` lies in a text of `length`: both
  // not negative, fromIdx < length and fromIdx + subLength <= length.
  static bool isValidSubstringRange(int length, int fromIdx, int subLength);
  // Character i (0 to 7) "1" sets bit 7 - i; other or missing characters
  // leave it clear.
  static std::uint8_t convertBitStringToUnsignedChar(std::string_view text);

  // ---- Numbers ----
  // Bits 15-8, then bits 7-0.
  static Bytes convertIntTo2ByteData(int value);
  // The same as four upper-case hex digits (1000 gives "03E8").
  static std::string convertIntTo2ByteString(int value);
  // Each character's decimal value as one byte in hex ("12" gives "0102";
  // a character that is not a digit gives 00).
  static std::string convertIntToByteString_OneDigitToOneByte(std::string_view digits);
  // Minor-unit digits of an ISO 4217 numeric currency code; -1 for codes
  // without minor units in the table.
  static int getCurrencyMinorUnitByCurrencyCode(int currencyCode);
  // Appends n zero bytes, n = 8 - (byte count, or byte count mod 8 once the
  // text has 16 or more characters): 1 to 8 bytes.
  static std::string appendZeroPadding(std::string_view hex);
  // The same n, each appended byte being n.
  static std::string appendPKCS7Padding(std::string_view hex);
  // (length mod m) zeros, the whole length counted when m is 0.
  static std::string addLeadingZero(std::string_view text, int multipleOf);

  // ---- TLV ----
  // Parses `tlvLength` bytes. Form 0: tag to value hex; form 1: tag to the
  // whole item's hex; any other form: empty. A tag 00 ends the parse; an
  // item running past the end ends it too. A later item replaces an
  // earlier one of the same tag.
  static TlvDict convertTlvUnsignedCharDataToDict(const std::uint8_t* data, int tlvLength,
                                                  int returnDictFormat);
  static TlvDict convertTlvUnsignedCharDataToDict(const std::uint8_t* data, int tlvLength);
  static TlvDict convertTlvHexStringToDict(std::string_view hex);
  static TlvDict convertTlvDataToDict(ByteView data);
  // The bytes under "tlvData" of a dictionary.
  static TlvDict convertTlvToDict(const platform::Value& dict);
  // Tag, length (one byte up to 127, 81 nn up to 255, 82 nnnn up to
  // 65,535), value for each entry. "" for an empty dictionary, and, logged,
  // for a value of 65,536 bytes or more or a tag or value that is not
  // even-length hex.
  static std::string convertTlvDictToHexString(const TlvDict& dict);
  // The whole items whose tags are listed.
  static std::string filterTlv(std::string_view hex, const std::vector<std::string>& includeTags);
  // The tag entries plus the reader's card-data names (maskedPAN,
  // batchKsn, finalMessage ...).
  static TlvDict decodeTlv(std::string_view hex);
  // The vendor's tag names: name to tag.
  static std::map<std::string, std::string> getCustomTagDict();

  // ---- Checksums and cipher ----
  static std::uint8_t CalculateCrc8(ByteView data);
  static bool isChecksumValid_Crc8(ByteView data, std::uint8_t cChecksum);
  // The last byte is the special check byte of the bytes before it (valid
  // for no bytes at all).
  static bool validateSpCrc(ByteView data);
  // Triple DES in CBC mode with a zero vector.
  static Bytes encrypt_CBC(ByteView data, ByteView key);
  static Bytes decrypt_CBC(ByteView data, ByteView key);

  // ---- Mapping-byte command payloads ----
  // 10, the mapping-byte count N (ceil(fields / 8), at least 1; + 0x10
  // when an acknowledgement is required), the N mapping bytes (field i
  // present sets bit 7 - i mod 8 of byte i / 8), then the present values in
  // order. A field is present when its value is non-empty bytes or
  // non-empty hex text (written as its bytes); null and empty values are
  // absent. Nothing for more than 40 fields or a value of any other kind.
  static std::optional<Bytes> buildMappingByteCommandFormat(
      const std::vector<platform::Value>& fields, bool isRequireAck);
  // {"isRequireAck": bool, name: hex of the field ...} from a reply payload
  // (count byte, mapping bytes, fields); nothing for fewer than 2 bytes.
  static std::optional<platform::Value> decodeMappingByteCommandFormat(
      ByteView data, const MappingFieldList& dataKeyAndLengthArray);
};
