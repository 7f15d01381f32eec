// The track-data packets of the first vendor's readers: a swiped or read
// card as a byte string whose first byte, the FormatID, selects its layout.
// Every field is cut out of the packet by a cursor that never reads past
// its end: a packet shorter than its layout is answered as such, never
// with a partial result.
#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/des.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace {

constexpr const char* kTrackLogTag = "GA_GenericAudioController";
// The link layer's fixed double-length key, as the readers write it.
constexpr std::string_view kTrackFixedKeyHex = "5E07C2A48D1F936B72E05AD8C419F63B";
// Client code 0's 0x61 packets always carry this much TLV area.
constexpr std::size_t kSwiperTlvArea = 143;

using platform::bytes::Bytes;
using platform::bytes::ByteView;

// The packet ends before a field: the packet is shorter than its layout.
struct TrackPacketTooShort {};

// Walks a packet field by field.
class TrackCursor {
 public:
  // The start may lie behind the packet's end; the first take() then throws.
  explicit TrackCursor(ByteView packet, std::size_t at = 0) : p_(packet), at_(at) {}

  ByteView take(std::size_t n) {
    // The first test keeps the unsigned subtraction in the second from wrapping when the cursor
    // starts past the end.
    if (at_ > p_.size() || p_.size() - at_ < n) throw TrackPacketTooShort{};
    ByteView out = p_.subspan(at_, n);
    at_ += n;
    return out;
  }
  std::uint8_t byte() { return take(1)[0]; }
  // n counts bytes, so the text is twice as long: hex(2) gives four digits.
  std::string hex(std::size_t n) { return platform::bytes::hexEncode(take(n), true); }
  std::string ascii(std::size_t n) {
    ByteView b = take(n);
    return std::string(b.begin(), b.end());
  }
  // Goes through take(), so skipped bytes must be present as well.
  void skip(std::size_t n) { take(n); }
  std::size_t position() const { return at_; }
  std::size_t remaining() const { return at_ >= p_.size() ? 0 : p_.size() - at_; }
  // Everything from the packet's first byte up to the cursor, including bytes before the start
  // position. The checksum of 0x61 is computed over this range.
  ByteView consumed() const { return p_.first(std::min(at_, p_.size())); }

 private:
  ByteView p_;
  std::size_t at_;
};

std::string trackCut(const std::string& text, std::size_t n) { return text.substr(0, std::min(n, text.size())); }

// Short or odd lengths in a packet can make n negative. Without the clamp, the conversion to an
// unsigned size would ask for an enormous string.
std::string trackXs(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), 'X'); }

// n, the first digits from `firstBytes` bytes, the last four from 2 bytes:
// first digits, n - shown "X", last four.
std::string maskedPanBlock(TrackCursor& c, std::size_t firstBytes) {
  // The length byte counts all digits of the number: 16 with 3 leading bytes shows 6 + 4 digits
  // and 6 X, with 2 leading bytes 4 + 4 digits and 8 X. If the count is no larger than the digits
  // shown, no X is added.
  const int n = c.byte();
  const std::string first = c.hex(firstBytes);
  const std::string last = c.hex(2);
  return first + trackXs(n - static_cast<int>(first.size()) - 4) + last;
}

// A length byte n and 10 bytes: the first n digits.
std::string fullPanField(TrackCursor& c) {
  // All 10 bytes are consumed whatever n says, so the next field is found at its place. With n =
  // 16, the first 16 of 20 digits are returned; above 20, all of them.
  const std::size_t n = c.byte();
  return trackCut(c.hex(10), n);
}

// The name of a partial track: before the character that precedes its
// first "^"; the whole text without one.
std::string nameOfPartialTrack(const std::string& partial) {
  // With "DOE/J ^2512" the caret is at index 6 and the result is "DOE/J", without the blank. A
  // caret at index 0 gets its own case because 0 - 1 would wrap to a huge length and return the
  // whole text.
  const auto caret = partial.find('^');
  if (caret == std::string::npos) return partial;
  return partial.substr(0, caret == 0 ? 0 : caret - 1);
}

// Packets differ in how they report track lengths: the byte 0x28 is "40" through this function and
// "28" through hexByteText. Keep each FormatID with the one it uses.
std::string decimalText(std::uint8_t b) { return platform::format("%d", b); }
std::string hexByteText(std::uint8_t b) { return platform::format("%02X", b); }

// The text of a track length, or "0" for one that is absent.
std::string lengthOr0(const std::optional<std::string>& text) { return text ? *text : "0"; }

// Collects the fields during the walk, before the result is built. Texts a packet doesn't carry
// stay empty, while the optional lengths tell an absent length from one that was sent as zero.
struct TrackFields {
  std::string maskedPAN, pan, expiry, partial, name, ksn, timeStamp, serviceCode;
  std::optional<std::string> t1Len, t2Len, t3Len;
  // Stay 0 for 0x1C and 0x36, whose lengths are kept as hex text alone, so don't test these to see
  // whether such a packet has a track.
  int t1 = 0, t2 = 0, t3 = 0;  // numeric lengths (decimal ones)
  std::string track1, track2, track3, encTracks;
  std::string workingKey, randomNumber, psam, terminal, icc;
  std::string tlvText;
};

// An error result has this one key and no card fields, so callers should look for "Error" before
// they read any.
platform::Value errorDict(const char* error) { return platform::Value{{"Error", error}}; }

// The fixed key with its schedules made once, and the zero vector its CBC
// runs from.
const GA_TripleDESKey& trackFixedKey() {
  // Built at the first call and shared afterwards; C++ guarantees that concurrent first calls
  // construct it once.
  static const GA_TripleDESKey key(GA_GenericAudioController::hexStringToBytes(kTrackFixedKeyHex));
  return key;
}
constexpr std::uint8_t kTrackZeroVector[8] = {};

}  // namespace

// ---- The fixed key ----

GA_GenericAudioController::Bytes GA_GenericAudioController::getTempData1(std::string_view hex) {
  return getTempData2(hexStringToBytes(hex));
}

GA_GenericAudioController::Bytes GA_GenericAudioController::getTempData2(const Bytes& data) {
  // The chain starts from the same vector on each call, so a packet decrypts independently of
  // those before it.
  return trackFixedKey().decrypt_CBC(data, kTrackZeroVector);
}

GA_GenericAudioController::Bytes GA_GenericAudioController::getTempData3(const Bytes& data) {
  return trackFixedKey().encrypt_CBC(data, kTrackZeroVector);
}

// ---- TLV items ----

std::map<int, std::string> GA_GenericAudioController::decodeCardDataTlv(const Bytes& data) {
  // A simpler coding than the one walkTlv reads: one byte of tag, one of length, then the value.
  // 05 02 12 25 gives item 5 with "1225". A repeated tag keeps its last value, and an item that
  // runs past the end stops the walk while the earlier ones are kept.
  std::map<int, std::string> items;
  std::size_t at = 0;
  // `at` never passes the size, so the subtraction can't wrap. A single byte left over is ignored.
  while (data.size() - at >= 2) {
    const int tag = data[at];
    const std::size_t length = data[at + 1];
    if (at + 2 + length > data.size()) {
      ORIN_LOG(Info, kTrackLogTag, "GALog_65_1");
      break;
    }
    items[tag] = platform::bytes::hexEncode(ByteView(data).subspan(at + 2, length), true);
    at += 2 + length;
  }
  return items;
}

// ---- FormatID 0x60 ----

namespace {

std::optional<platform::Value> decodeTrackFormat60(const Bytes& packet) {
  // Seven clear bytes come first, then the encrypted body and one last byte. Bytes 5 and 6 are bit
  // sets that say which fields the body has, and after decryption the body is walked in a fixed
  // order, skipping the fields whose bit is clear. Moving one of the reads below would shift all
  // fields after it.
  TrackCursor outer(packet);
  outer.skip(1);
  const std::uint8_t product = outer.byte();
  if (product == 0) {
    outer.skip(1);
    const std::size_t length = static_cast<std::size_t>(outer.byte()) << 8 | outer.byte();
    // Seven bytes before the body and one checksum after it: a length of 24 puts the checksum at
    // index 31 and needs 32 bytes.
    if (packet.size() < length + 8) throw TrackPacketTooShort{};
    if (GA_crc8(ByteView(packet).first(length + 7)) != packet[length + 7]) {
      ORIN_LOG(Info, kTrackLogTag, "DecodeCardFormatLog_60_Err2");
      return errorDict("CRCError");
    }
  }
  // Leaves at least one byte between the header and the last byte, so the range cut out below is
  // valid. This also covers the products that skip the length check above.
  if (packet.size() < 9) throw TrackPacketTooShort{};
  const std::uint8_t f = packet[5];
  const std::uint8_t e = packet[6];
  const Bytes body = GA_GenericAudioController::getTempData2(Bytes(packet.begin() + 7, packet.end() - 1));
  // The decrypted body ends in a checksum of its own over all bytes before it, so a body that was
  // damaged or decrypted with another key is caught here before any field is read.
  if (body.size() < 2 || GA_crc8(ByteView(body).first(body.size() - 1)) != body.back()) {
    ORIN_LOG(Info, kTrackLogTag, "DecodeCardFormatLog_60_CrcErr1");
    return errorDict("CRCError");
  }
  // The checksum is left out of the view so that no field can run into it. The walk starts at 2
  // because the first two bytes hold settings that are read by index further down.
  TrackCursor c(ByteView(body).first(body.size() - 1), 2);
  TrackFields t;
  if (f & 0x40) {
    const int n = c.byte();
    std::string first;
    ByteView digits = c.take(3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
      // A third byte of FF means that digits five and six are hidden: 12 34 FF gives "1234XX".
      first += i == 2 && digits[i] == 0xFF ? "XX" : hexByteText(digits[i]);
    }
    t.maskedPAN = first + trackXs(n - 10) + c.hex(2);
  }
  if (f & 0x20) t.expiry = c.hex(2);
  if (f & 0x10) t.name = c.ascii(26);
  if (f & 0x08) t.serviceCode = c.hex(2);
  // The key serial number's length byte is read where the walk stands.
  const std::size_t k = c.byte();
  // k counts digits, two to a byte: 15 digits take 8 bytes, and the sixteenth is cut off. With the
  // bit clear, the length byte has been consumed all the same and no digits follow.
  const std::size_t ksnDigits = (f & 0x04) ? k : 0;
  t.ksn = trackCut(c.hex((ksnDigits + 1) / 2), ksnDigits);
  // The top three bits of the first body byte, when they are 101, announce a track 2 field of 48
  // bytes instead of 40.
  const bool track2Long = (body[0] & 0xE0) == 0xA0;
  if (f & 0x02) {
    t.t1 = c.byte();
    t.t1Len = decimalText(static_cast<std::uint8_t>(t.t1));
    // The field has its full size even when the length byte is 0, so it must be read; the result
    // then leaves the track empty.
    t.track1 = c.hex(80);
  }
  if (f & 0x01) {
    t.t2 = c.byte();
    t.t2Len = decimalText(static_cast<std::uint8_t>(t.t2));
    t.track2 = c.hex(track2Long ? 48 : 40);
  }
  if (e & 0x80) {
    t.t3 = c.byte();
    t.t3Len = decimalText(static_cast<std::uint8_t>(t.t3));
    t.track3 = c.hex(112);
  }
  if (e & 0x40) t.pan = fullPanField(c);
  std::string fsan;
  std::string ssan;
  const auto subsidiary = [&c] {
    const int n = c.byte();
    const std::string head = c.hex(3);
    return head + trackXs(n - 10) + c.hex(2);
  };
  if (e & 0x20) fsan = subsidiary();
  if (e & 0x10) ssan = subsidiary();
  if (e & 0x08) {
    const std::size_t length = c.byte();
    t.randomNumber = c.hex(length);
    // One more byte follows the number. Its value isn't used, but it has to be there, or the
    // packet counts as too short.
    c.skip(1);
  }
  const std::string products[] = {"0", "1", "2"};
  platform::Value out = platform::Value::object();
  out["formatID"] = "60";
  out["expiryDate"] = t.expiry;
  out["maskedPAN"] = t.maskedPAN;
  out["cardholderName"] = t.name;
  out["cardHolderName"] = t.name;
  out["ksn"] = t.ksn;
  out["serviceCode"] = t.serviceCode;
  // Track lengths are given under two spellings, "track1length" and "track1Length"; keep both in
  // step.
  out["track1length"] = lengthOr0(t.t1Len);
  out["track2length"] = lengthOr0(t.t2Len);
  out["track3length"] = lengthOr0(t.t3Len);
  out["track1Length"] = lengthOr0(t.t1Len);
  out["track2Length"] = lengthOr0(t.t2Len);
  out["track3Length"] = lengthOr0(t.t3Len);
  out["encTrack1"] = t.t1 == 0 ? "" : t.track1;
  out["encTrack2"] = t.t2 == 0 ? "" : t.track2;
  out["encTrack3"] = t.t3 == 0 ? "" : t.track3;
  // Product numbers above 2 have no text, and the test also keeps the index inside the array.
  out["productType"] = product <= 2 ? products[product] : "";
  if (!t.pan.empty()) out["PAN"] = t.pan;
  out["trackEncoding"] = (f & 0x01) ? ((body.size() > 1 && (body[1] & 0x10)) ? "BCD" : "ASCII") : "";
  out["FSAN"] = fsan;
  out["SSAN"] = ssan;
  if (!t.randomNumber.empty()) out["randomNumber"] = t.randomNumber;
  return out;
}

// The layouts of the ten FormatIDs the common walk reads.
std::optional<platform::Value> decodeTrackFormat(const Bytes& packet, int clientCode) {
  // Reads the first byte unchecked, so the caller must rule out an empty packet. The steps below
  // follow the byte order of all the layouts at once, each guarded by the IDs that have the field.
  // To add a layout, put its reads where its bytes stand in that order; a wrong guard misplaces
  // everything behind it.
  const std::uint8_t id = packet[0];
  TrackFields t;
  const bool flagged = id == 0x02 || id == 0x54;
  const std::uint8_t flags = flagged ? (packet.size() > 2 ? packet[2] : 0) : 0;
  if (flagged && packet.size() < 3) throw TrackPacketTooShort{};
  // The first byte is the FormatID. 0x02 and 0x54 have their field bits at index 2, and for 0x1C
  // the walk steps over two bytes.
  const std::size_t start = (flagged || id == 0x1C) ? 3 : 1;
  TrackCursor c(packet, start);
  // True for every layout without field bits, so this test alone doesn't limit a field to 0x02 and
  // 0x54. Where others lack the field, the ID must be tested too.
  const auto has = [&](std::uint8_t bit) { return !flagged || (flags & bit) != 0; };

  if (id == 0x61) {
    const std::size_t length = c.byte();
    // For client code 0, the area is consumed whole while the length byte tells how much of it
    // counts: with 20, the cursor moves 143 bytes and 20 are kept. Other clients send just the
    // stated length.
    const std::size_t area = clientCode == 0 ? kSwiperTlvArea : length;
    ByteView block = c.take(area);
    // The length byte can be up to 255, more than the fixed area, so the count is limited to the
    // bytes taken.
    t.tlvText = platform::bytes::hexEncode(block.first(std::min(length, block.size())), true);
  }
  if (id == 0x55) t.pan = fullPanField(c);
  if (id == 0x46) t.maskedPAN = fullPanField(c);
  if (id == 0x16) t.maskedPAN = maskedPanBlock(c, 2);
  if (id == 0x1C || id == 0x36 || id == 0x64 || (flagged && has(0x80))) t.maskedPAN = maskedPanBlock(c, 3);
  if (id != 0x61 && has(0x40)) t.expiry = c.hex(2);
  if (id == 0x55) t.workingKey = c.hex(16);
  if (id == 0x64) {
    t.randomNumber = c.hex(8);
    t.psam = c.hex(8);
    t.terminal = c.hex(4);
    t.icc = c.hex(4);
  }
  if (id == 0x16 || id == 0x36) {
    t.partial = c.ascii(26);
    t.name = nameOfPartialTrack(t.partial);
  }
  if (id == 0x1C || (flagged && has(0x20))) t.name = c.ascii(26);
  if (id == 0x55) {
    t.ksn = c.hex(16);
  } else if (id == 0x16 || id == 0x1C || id == 0x36 || id == 0x46 || (flagged && has(0x10))) {
    t.ksn = c.hex(10);
  }
  if (id == 0x02 && has(0x08)) t.timeStamp = c.hex(8);
  // The three digits are the last of four: "0201" gives "201". The service code read further down
  // for 0x46, 0x55 and 0x64 has its filler at the other end, so "2010" gives "201" there.
  if (id == 0x54 && has(0x08)) t.serviceCode = trackCut(c.hex(2).substr(1), 3);
  if (id == 0x1C) c.skip(2);
  if (id == 0x1C || id == 0x36) {
    t.t1Len = hexByteText(c.byte());
    t.t2Len = hexByteText(c.byte());
  }
  if (id == 0x46 || id == 0x55 || id == 0x64) {
    t.t2 = c.byte();
    t.t3 = c.byte();
    t.t2Len = decimalText(static_cast<std::uint8_t>(t.t2));
    t.t3Len = decimalText(static_cast<std::uint8_t>(t.t3));
  }
  // Tracks 1, 2, 3.
  if (id == 0x16) {
    t.track1 = c.hex(40);
    t.track2 = c.hex(24);
    t.encTracks = t.track1 + t.track2;
  }
  if (flagged) {
    // The field sizes are fixed, and a track whose bit is clear takes no bytes at all.
    if (has(0x04)) t.track1 = c.hex(64);
    if (has(0x02)) t.track2 = c.hex(24);
    if (has(0x01)) t.track3 = c.hex(56);
  }
  if (id == 0x46) {
    t.track2 = c.hex(40);
    t.track3 = c.hex(108);
  }
  if (id == 0x55) {
    t.track2 = c.hex(40);
    t.track3 = c.hex(104);
  }
  if (id == 0x64) {
    t.track2 = c.hex(24);
    t.track3 = c.hex(56);
  }
  if (id == 0x36) t.encTracks = c.hex(120);
  if (id == 0x1C) {
    // These 18 bytes are stepped over without being reported, but a packet that lacks them is
    // still too short.
    c.skip(8);
    c.skip(10);
  }
  if (id == 0x46) t.randomNumber = c.hex(8);
  if (id == 0x61) {
    // Must be taken before the checksum byte is read, or the checksum would be computed over
    // itself.
    const ByteView read = c.consumed();
    const std::uint8_t crc = c.byte();
    if (GA_crc8(read) != crc) {
      ORIN_LOG(Info, kTrackLogTag, "DecodeCardFormatLog_CrcErr");
      return errorDict("CRCError");
    }
  }
  if (id == 0x46 || id == 0x55 || id == 0x64) t.serviceCode = c.hex(2).substr(0, 3);
  // The full number is optional at the end: unless more than 10 bytes are left, it stays empty
  // instead of failing the packet. Its digit count is the length byte at index 1, which also
  // served the masked number.
  if (id == 0x64) t.pan = c.remaining() > 10 ? trackCut(c.hex(10), static_cast<std::size_t>(packet[1])) : "";

  platform::Value out = platform::Value::object();
  // 0x16 is reported in decimal, 22, while the other IDs are reported as their hex digits.
  out["formatID"] = id == 0x16 ? "22" : hexByteText(id);
  out["expiryDate"] = t.expiry;
  if (id != 0x55) {
    out["maskedPAN"] = t.maskedPAN;
    out["cardholderName"] = t.name;
    out["cardHolderName"] = t.name;
  }
  if (id == 0x16 || id == 0x36) out["partialTrack"] = t.partial;
  out["ksn"] = t.ksn;
  if (id == 0x54 || id == 0x55 || id == 0x64 || (id == 0x46 && !t.serviceCode.empty())) {
    out["serviceCode"] = t.serviceCode;
  }
  if (id == 0x1C || id == 0x36 || id == 0x46 || id == 0x55 || id == 0x61) {
    if (id != 0x46) {
      out["track1length"] = lengthOr0(t.t1Len);
      out["track2length"] = lengthOr0(t.t2Len);
      out["track3length"] = lengthOr0(t.t3Len);
    }
    out["track1Length"] = lengthOr0(t.t1Len);
    out["track2Length"] = lengthOr0(t.t2Len);
    out["track3Length"] = lengthOr0(t.t3Len);
  }
  if (id == 0x16 || id == 0x1C || id == 0x36 || id == 0x61) {
    out["encTracks"] = (id == 0x1C || id == 0x61) ? "" : t.encTracks;
  } else if (id == 0x46) {
    // The track bytes are themselves characters. The cut rounds the length up to an even number
    // and adds `extra`: 37 gives 38 + 2 = 40 characters for track 2, or 42 with the 4 of track 3.
    // A length of 0 gives an empty text although the field was read.
    const auto asAscii = [](const std::string& hex, int length, int extra) -> std::string {
      if (length < 1) return "";
      const std::string text = GA_GenericAudioController::hexStringToAscii(hex);
      return trackCut(text, static_cast<std::size_t>((length + 1) / 2 * 2 + extra));
    };
    out["encTrack2"] = asAscii(t.track2, t.t2, 2);
    out["encTrack3"] = asAscii(t.track3, t.t3, 4);
  } else {
    out["encTrack1"] = t.track1;
    out["encTrack2"] = t.track2;
    out["encTrack3"] = t.track3;
  }
  if (id == 0x02) out["timeStamp"] = t.timeStamp;
  if (id == 0x46 && !t.randomNumber.empty()) out["randomNumber"] = t.randomNumber;
  if (id == 0x55) {
    out["encWorkingKey"] = t.workingKey;
    if (!t.pan.empty()) out["PAN"] = t.pan;
  }
  if (id == 0x61 && !t.tlvText.empty()) {
    // These two client codes get the TLV text as it came. For the others it is parsed, and the
    // fields found in it are placed in the result.
    if (clientCode == 0 || clientCode == 13) {
      out["finalMessage"] = t.tlvText;
    } else {
      const GA_GenericAudioController::TlvDict tlv = GA_GenericAudioController::decodeTlv(t.tlvText);
      if (auto it = tlv.find("finalMessage"); it != tlv.end()) out["finalMessage"] = it->second;
      const auto masked = tlv.find("maskedPAN");
      // Replaces the empty maskedPAN set above. The TLV value is hex of characters, hence the
      // conversion.
      out["maskedPAN"] = masked == tlv.end() ? "" : GA_GenericAudioController::hexStringToAscii(masked->second);
      const auto service = tlv.find("serviceCode");
      out["serviceCode"] = masked != tlv.end() && service != tlv.end() ? service->second : "";
    }
  }
  if (id == 0x64) {
    // Takes back keys that the general part has set, so this block has to stay behind it.
    out.erase("cardholderName");
    out.erase("cardHolderName");
    out.erase("ksn");
    out["randomNumber"] = t.randomNumber;
    out["psamNo"] = t.psam;
    out["terminalNo"] = t.terminal;
    out["iccNo"] = t.icc;
    out["track2length"] = lengthOr0(t.t2Len);
    out["track3length"] = lengthOr0(t.t3Len);
    out["track2Length"] = lengthOr0(t.t2Len);
    out["track3Length"] = lengthOr0(t.t3Len);
    // Both fields are read at full size in any case; a length of 0 says that the content isn't a
    // track.
    out["encTrack2"] = t.t2 != 0 ? t.track2 : "";
    out["encTrack3"] = t.t3 != 0 ? t.track3 : "";
    out.erase("encTrack1");
    out["PAN"] = t.pan;
  }
  return out;
}

}  // namespace

// Has three outcomes callers must tell apart: no value for an empty packet or an ID outside the
// list, a dictionary with "Error" for a short or damaged packet, and otherwise the card fields. An
// ID added to the list also needs its reads in decodeTrackFormat, or it yields a result with empty
// fields.
std::optional<platform::Value> GA_GenericAudioController::decodeTrackDataPacketFormat(const Bytes& packet) const {
  static constexpr std::uint8_t kKnown[] = {0x02, 0x16, 0x1C, 0x36, 0x46, 0x54, 0x55, 0x60, 0x61, 0x64};
  if (packet.empty() || std::find(std::begin(kKnown), std::end(kKnown), packet[0]) == std::end(kKnown)) {
    ORIN_LOG(Info, kTrackLogTag, "Card format is not support, please update API.");
    return std::nullopt;
  }
  try {
    if (packet[0] == 0x60) return decodeTrackFormat60(packet);
    // Loaded once and passed on, so a change of the client code in the meantime can't split one
    // packet between two layouts.
    return decodeTrackFormat(packet, objClientCode_.load());
  } catch (const TrackPacketTooShort&) {
    // A cursor that runs out anywhere in the walk ends here, and the fields gathered so far are
    // dropped.
    return errorDict("CardDataLengthNotMatch 2");
  }
}

// Handles FormatID 0x65, whose fields are tagged items and not fixed positions. Any other ID gets
// a dictionary with just its "formatID", which is not marked as an error.
platform::Value GA_GenericAudioController::decodeTrackDataPacketFormat_TlvFormat(const Bytes& packet) const {
  platform::Value out = platform::Value::object();
  if (packet.empty()) return errorDict("CardDataLengthNotMatch 1");
  out["formatID"] = hexByteText(packet[0]);
  if (packet[0] != 0x65) return out;
  if (packet.size() < 7) return errorDict("CardDataLengthNotMatch 1");
  const std::size_t n = static_cast<std::size_t>(packet[5]) << 8 | packet[6];
  // Same frame as in 0x60: with n = 16 the checksum is at index 23 and 24 bytes are needed. Bytes
  // behind the checksum are ignored.
  if (packet.size() < n + 8) return errorDict("CardDataLengthNotMatch 1");
  if (GA_crc8(ByteView(packet).first(n + 7)) != packet[n + 7]) {
    ORIN_LOG(Info, kTrackLogTag, "DecodeCardFormatLog_65_Err2");
    return errorDict("CRCError");
  }
  // Exactly n bytes are decrypted, so the outer checksum stays out of the cipher text.
  const Bytes body = getTempData2(Bytes(packet.begin() + 7, packet.begin() + 7 + static_cast<std::ptrdiff_t>(n)));
  if (body.empty() || GA_crc8(ByteView(body).first(body.size() - 1)) != body.back()) {
    ORIN_LOG(Info, kTrackLogTag, "DecodeCardFormatLog_65_CrcErr1");
    return errorDict("CRCError");
  }
  // Without its last byte, the checksum, which would otherwise be read as the start of an item.
  const auto items = decodeCardDataTlv(Bytes(body.begin(), body.end() - 1));
  for (const auto& [tag, value] : items) {
    switch (tag) {
      case 1: {
        // The first byte of the value is the digit count. "10" followed by "1234561234" means 16
        // digits and gives "123456XXXXXX1234"; with fewer than ten digits, they are returned
        // unmasked by X as they stand.
        if (value.size() < 2) break;
        const auto length = static_cast<std::size_t>(hexStringToInt(value.substr(0, 2)));
        const std::string digits = value.substr(2);
        out["maskedPAN"] = digits.size() >= 10 ? digits.substr(0, 6) + trackXs(static_cast<int>(length) - 10) +
                                                     digits.substr(6, 4)
                                               : digits;
        break;
      }
      case 2: {
        if (value.size() < 2) break;
        const auto length = static_cast<std::size_t>(hexStringToInt(value.substr(0, 2)));
        // The count drops the filler behind the number; a count larger than the text returns all
        // of it.
        out["PAN"] = trackCut(value.substr(2), length);
        break;
      }
      case 3:
        out["FSAN"] = value;
        break;
      case 4:
        out["SSAN"] = value;
        break;
      case 5:
        // The two halves are swapped, so "1225" becomes "2512". A value of another length is
        // passed on unchanged.
        out["expiryDate"] = value.size() == 4 ? value.substr(2, 2) + value.substr(0, 2) : value;
        break;
      case 6:
        // Item values are hex text, so the name is given as hex digits here, while
        // decodeTrackFormat60 gives characters.
        out["cardholderName"] = value;
        out["cardHolderName"] = value;
        break;
      case 7:
        out["serviceCode"] = value;
        break;
      case 8:
        out["ksn"] = value;
        break;
      case 9:
        out["encTrack1"] = value;
        break;
      case 10:
        out["encTrack2"] = value;
        break;
      case 11:
        out["encTrack3"] = value;
        break;
      default:
        // Unknown tags are passed over. Keys whose tag didn't come are missing from the result,
        // not empty, unlike in the fixed layouts.
        break;
    }
  }
  return out;
}
