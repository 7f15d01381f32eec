// Swiped-card packets by FormatID: 0x60, 0x61 and 0x65 through the hub's
// track-data decoders, all others cut into the fields of their component
// table, checked with CRC-8 and turned into the card-data dictionary.
#include <algorithm>
#include <cctype>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

namespace {

// Turns a swiped-card packet into a dictionary for the delegate, or into a decode error code.
// decodeCardDataForDifferentFormatID announces the swipe and picks a path by FormatID: the hub's
// decoders, with parseFormat61Message rebuilding the dictionary for 0x61, or a walk over the
// component table. The table path ends in handOverCardData, where the pending command decides
// whether the card goes out at once or is kept in cardDataDictForPinEntry_ for the PIN step.
// Errors are 0 for a failed swipe, 1 for a checksum and 2 for malformed data. Lengths of hex text
// count characters, two to a byte.
constexpr const char* kCardLogTag = "DOzuzuzController";
using CardCallback = DOzuzuzControllerDelegate::Callback;
using CardBytes = platform::bytes::Bytes;
using CardView = platform::bytes::ByteView;

// A field of the card cannot be cut as its layout says.
struct CardCutFailure {};

std::string cardLower(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string cardUpper(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

// The first `n` characters; failing when the text is shorter.
std::string cutExactly(const std::string& text, std::size_t n) {
  // Throwing gives up the whole card: decodeTableCard catches it and reports decode error 2.
  if (text.size() < n) throw CardCutFailure{};
  return text.substr(0, n);
}

// Cut to `n` characters when it is at least that long.
std::string cutWhenLonger(const std::string& text, std::size_t n) { return text.size() >= n ? text.substr(0, n) : text; }

// Drops what does not fill a block of 8: 82 gives 80, 7 gives 0.
int roundDown8(int n) { return n / 8 * 8; }
// Fills up to a block of 8: 74 gives 80, and 80 stays 80.
int roundUp8(int n) { return (n + 7) / 8 * 8; }

// A track-3 length of 255 (a text or a number) reads 0.
void track3Of255To0(platform::Value& dict) {
  // Looks the key up with find, so a dictionary without track3Length, such as that of FormatID
  // 0x53, does not gain one.
  auto it = dict.find("track3Length");
  if (it == dict.end()) return;
  if (it->is_number() && platform::asInt64(*it) == 255) *it = 0;
  if (it->is_string() && platform::asString(*it) == "255") *it = "0";
}

}  // namespace

void DOzuzuzController::decodeCardDataForDifferentFormatID(std::uint8_t formatID, const Bytes& packet) {
  // State and both callbacks come before the packet is looked at, so a malformed packet is
  // announced as a swipe too and its error follows.
  updateControllerState(kStateDecoding);
  post(CardCallback::onCardSwipeDetected, [](auto& d) { d.onCardSwipeDetected(); });
  post(CardCallback::onDecodingStart, [](auto& d) { d.onDecodingStart(); });
  if (formatID == 0x60 || formatID == 0x61 || formatID == 0x65) {
    decodeTrackDataCard(formatID, packet);
  } else {
    decodeTableCard(formatID, packet);
  }
}

// Cuts the message by the lengths in its own header: bytes 3 to 5 are the track lengths, 6 the
// random number's, 7 the KSN's and 8 the PAN's, with the data from byte 9 on. With track lengths
// 0, 24, 0 and a random number of 8, the tracks are bytes 9 to 32 and the random number bytes 33
// to 40. Expiry (4 bytes) and MAC (8 bytes) have fixed lengths. A message too short for the header
// gives nullopt.
std::optional<platform::Value> DOzuzuzController::parseFormat61Message(const std::string& finalMessage) {
  const Bytes m = GA_GenericAudioController::hexStringToBytes(finalMessage);
  if (m.size() < 9) {
    ORIN_LOG(Info, kCardLogTag, "ErrorType_CommError - FormatID 61 length error.");
    return std::nullopt;
  }
  const int t1 = m[3];
  const int t2 = m[4];
  const int t3 = m[5];
  std::size_t at = 9;
  // Each field as far as the bytes reach.
  const auto field = [&m, &at](std::size_t n) {
    // Both ends are clamped to the message, while `at` moves on by the full length. Once the bytes
    // run out, the fields that follow come out empty instead of shifted. The calls below must
    // therefore stay in the order of the message.
    const std::size_t from = std::min(at, m.size());
    const std::size_t to = std::min(at + n, m.size());
    at += n;
    return CardBytes(m.begin() + static_cast<std::ptrdiff_t>(from), m.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const CardBytes tracks = field(static_cast<std::size_t>(t1 + t2 + t3));
  const CardBytes random = field(m[6]);
  std::string ksn = platform::bytes::hexEncode(field(m[7]), true);
  // 36 hex characters are 18 bytes; a longer KSN loses its tail.
  if (ksn.size() > 36) ksn = ksn.substr(0, 36);
  const CardBytes pan = field(m[8]);
  const CardBytes expiry = field(4);
  const CardBytes mac = field(8);
  platform::Value out = platform::Value::object();
  out["formatID"] = "61";
  out["track1Length"] = t1;
  out["track2Length"] = t2;
  out["track3Length"] = t3;
  out["encTracks"] = platform::bytes::hexEncode(tracks, true);
  out["randomNumber"] = platform::bytes::hexEncode(random, true);
  // PAN and expiry are sent as characters, so their bytes are taken as text, unlike the hex fields
  // around them.
  out["maskedPAN"] = cardUpper(std::string(pan.begin(), pan.end()));
  out["expiryDate"] = cardUpper(std::string(expiry.begin(), expiry.end()));
  out["mac"] = platform::bytes::hexEncode(mac, true);
  out["ksn"] = ksn;
  out["finalMessage"] = cardUpper(finalMessage);
  return out;
}

// Lets the hub decode the packet, then tidies its dictionary. No result and an "Error" entry both
// end the swipe: "CRCError" as decode error 1, any other text as 2.
void DOzuzuzController::decodeTrackDataCard(std::uint8_t formatID, const Bytes& packet) {
  auto h = hub();
  std::optional<platform::Value> decoded =
      formatID == 0x65 ? std::optional<platform::Value>(h->decodeTrackDataPacketFormat_TlvFormat(packet))
                       : h->decodeTrackDataPacketFormat(packet);
  if (!decoded) {
    stopWithDecodeError(2);
    return;
  }
  const platform::Value& s = *decoded;
  if (platform::has(s, "Error")) {
    const std::string error = platform::stringOf(s, "Error");
    if (error == "CRCError") return stopWithDecodeError(1);
    ORIN_LOG(Info, kCardLogTag, platform::format("ErrorType_CommError - %@", error));
    return stopWithDecodeError(2);
  }
  platform::Value dict = s;
  // These keys are dropped from the copy. Their "length" is in lower case, so track1Length,
  // track2Length and track3Length are different keys and stay.
  for (const char* key : {"cardholderName", "track1length", "track2length", "track3length", "serviceCode"}) {
    dict.erase(key);
  }
  const std::string serviceCode = platform::stringOf(s, "serviceCode");
  // The service code comes back only when it is not empty, and four characters are cut to three:
  // "1201" becomes "120".
  if (!serviceCode.empty()) dict["serviceCode"] = serviceCode.size() == 4 ? serviceCode.substr(0, 3) : serviceCode;
  if (formatID == 0x61) {
    // For 0x61 the parsed message replaces the whole dictionary, so a service code set just above
    // is not carried over.
    auto parsed = parseFormat61Message(platform::stringOf(s, "finalMessage"));
    if (!parsed) return stopWithDecodeError(2);
    dict = std::move(*parsed);
  }
  track3Of255To0(dict);
  stopDOzuzuzBySystem();
  post(CardCallback::onDecodeCompleted, [dict](auto& d) { d.onDecodeCompleted(dict); });
}

// Cuts the packet by the component table in table order, checks the CRC, derives the card's texts
// and builds a dictionary whose keys depend on the FormatID.
void DOzuzuzController::decodeTableCard(std::uint8_t formatID, const Bytes& packet) {
  const std::size_t n = packet.size();
  // The reader sends zeros for a failed swipe.
  if (n >= 5 && std::all_of(packet.begin() + 1, packet.end() - 3, [](std::uint8_t b) { return b == 0; })) {
    return stopWithDecodeError(0);
  }
  // Without a format protocol the table is empty, which ends below as decode error 2, like an
  // unknown FormatID.
  const DOzuzuzComponentList table =
      objFormatProtocol_ ? objFormatProtocol_->GetArrFormatIdComponentDescAndLength(formatID) : DOzuzuzComponentList{};
  std::size_t sum = 0;
  for (const auto& [name, length] : table) sum += static_cast<std::size_t>(length);
  // This bound lets the loop cut its fields without further checks. A packet longer than the table
  // is accepted, and the bytes beyond the sum are not read.
  if (table.empty() || n < sum) {
    ORIN_LOG(Info, kCardLogTag, "DOzuzuzLog_COM_6");
    return stopWithDecodeError(2);
  }
  try {
    std::map<std::string, std::string> text;
    std::map<std::string, int> number;
    std::size_t at = 0;
    for (const auto& [fullName, length] : table) {
      // The prefix is removed by its length without being compared, so component names in the
      // table must carry it.
      const std::string name = fullName.substr(std::string("kFormatPartDesc_").size());
      const CardView bytes = CardView(packet).subspan(at, static_cast<std::size_t>(length));
      at += static_cast<std::size_t>(length);
      // One-byte counts and the checksum are kept as numbers for the arithmetic below, besides
      // their hex text.
      if (length == 1 && (name == "Checksum" || name == "Track1Length" || name == "Track2Length" ||
                          name == "Track3Length" || name == "LengthOfPan")) {
        number[name] = bytes[0];
      }
      // These three hold readable characters, in which a caret is searched later, so they stay
      // raw.
      if (name == "26BytesAfterFirstCaretSymbol" || name == "CardHolderName" || name == "PartialTrack") {
        text[name] = std::string(bytes.begin(), bytes.end());
      } else {
        text[name] = platform::bytes::hexEncode(bytes, true);
      }
      // The two bytes change places: "2512" becomes "1225".
      if (name == "ExpiryDate_YYMM" && text[name].size() == 4) {
        text[name] = text[name].substr(2, 2) + text[name].substr(0, 2);
      }
    }
    const auto has = [&text](const char* name) { return text.count(name) != 0; };
    const auto textOf = [&text](const char* name) {
      auto it = text.find(name);
      return it == text.end() ? std::string() : it->second;
    };
    // The CRC covers the table's bytes but the last, so the checksum has to be the final
    // component.
    if (GA_crc8(CardView(packet).first(sum - 1)) != number["Checksum"]) {
      ResetTimerAndResetTempData();
      post(CardCallback::onDecodeError, [](auto& d) { d.onDecodeError(1); });
      return;
    }
    const int t1 = number.count("Track1Length") ? number["Track1Length"] : 0;
    const int t2 = number.count("Track2Length") ? number["Track2Length"] : 0;
    const int t3 = number.count("Track3Length") ? number["Track3Length"] : 0;

    // Enciphered tracks, lower-case hex, cut by the FormatID.
    std::string encTrack = cardLower(textOf("EncTrack"));
    int e = 0;
    switch (formatID) {
      case 0x34:
      case 0x40:
      case 0x48:
      case 0x50:
        e = 152;
        break;
      case 0x36:
      case 0x38:
      case 0x42:
        e = 120;
        break;
      case 0x44:
        e = 72;
        break;
      case 0x41:
        // `e` counts bytes, with two digits packed into one. For t2 = 37 and t3 = 104: 19 + 52 +
        // 11 = 82, rounded down to 80, so 160 hex characters are kept.
        e = roundDown8((t2 + 1) / 2 + (t3 + 1) / 2 + 11);
        break;
      case 0x43:
        // Here both tracks are packed together: 37 and 104 give 71 + 7 = 78, rounded down to 72.
        e = roundDown8((t2 + t3 + 1) / 2 + 7);
        break;
      default:
        break;
    }
    if (e > 0) encTrack = cutWhenLonger(encTrack, static_cast<std::size_t>(2 * e));
    int l2 = t2;
    int l3 = t3;
    if (formatID == 0x47 || formatID == 0x55) {
      // l2 and l3 count hex characters, not bytes: t2 = 37 gives 74, rounded up to 80.
      l2 = roundUp8(2 * t2);
      l3 = roundUp8(2 * t3);
    } else if (formatID == 0x64) {
      l2 = 48;
      l3 = 112;
    } else if (formatID == 0x51) {
      l2 = 48;
      l3 = t3;
    }
    std::string encTrack2 = cardLower(textOf("EncTrack2"));
    std::string encTrack3 = cardLower(textOf("EncTrack3"));
    if (l2 > 0) encTrack2 = cutWhenLonger(encTrack2, static_cast<std::size_t>(l2));
    if (l3 > 0) encTrack3 = cutWhenLonger(encTrack3, static_cast<std::size_t>(l3));
    // Lengths 0 and 255 both mean no track data; this also clears the tracks with the fixed
    // lengths set above.
    if (t2 == 0 || t2 == 255) encTrack2.clear();
    if (t3 == 0 || t3 == 255) encTrack3.clear();

    // Derived texts.
    std::string maskedPAN;
    const int p = number.count("LengthOfPan") ? number["LengthOfPan"] : 0;
    if (number.count("LengthOfPan") && p != 0) {
      if (has("First6DigitOfPan") && has("Last4DigitOfPan")) {
        // The masked middle fills the PAN up to its length: 16 digits get six X between the first
        // six and last four. The max keeps a PAN length under 10 from turning into a huge unsigned
        // count.
        maskedPAN = textOf("First6DigitOfPan") + std::string(static_cast<std::size_t>(std::max(p - 10, 0)), 'X') +
                    textOf("Last4DigitOfPan");
      } else if (has("First4DigitOfPan") && has("Last4DigitOfPan")) {
        maskedPAN = textOf("First4DigitOfPan") + std::string(static_cast<std::size_t>(std::max(p - 8, 0)), 'X') +
                    textOf("Last4DigitOfPan");
      } else if (has("PAN")) {
        maskedPAN = cutWhenLonger(textOf("PAN"), static_cast<std::size_t>(p));
      }
    }
    std::string name = textOf("26BytesAfterFirstCaretSymbol");
    if (const auto caret = name.find('^'); caret != std::string::npos) {
      // With a caret in front there is no name to cut, and the card is rejected. Otherwise the
      // character just before the caret goes too: "DOE/JOHN ^" gives "DOE/JOHN". A single
      // character before the caret leaves the text whole.
      if (caret == 0) throw CardCutFailure{};
      const std::string before = name.substr(0, caret - 1);
      if (!before.empty()) name = before;
    }
    // 0x41 and 0x47 use 8 bytes, or 16 hex characters, whatever the table says; a table without a
    // KSN gives 0 and so an empty text.
    const int ksnLength = (formatID == 0x41 || formatID == 0x47) ? 8 : [&table] {
      for (const auto& [component, length] : table) {
        if (component == "kFormatPartDesc_KSN") return length;
      }
      return 0;
    }();
    const std::string ksn = cardLower(cutWhenLonger(textOf("KSN"), static_cast<std::size_t>(2 * ksnLength)));
    std::string expiry = textOf("ExpiryDate_YYMM");
    if (expiry == "0000") expiry.clear();
    const std::string partial = textOf("PartialTrack");

    // The dictionary.
    platform::Value dict = platform::Value::object();
    dict["formatID"] = platform::format("%02X", formatID);
    if (formatID != 0x53) {
      dict["track1Length"] = t1;
      dict["track2Length"] = t2;
      dict["track3Length"] = t3;
      dict["maskedPAN"] = maskedPAN;
      dict["expiryDate"] = expiry;
      if (formatID == 0x55) dict["encWorkingKey"] = textOf("EncryptedWorkingKey");
      if (formatID != 0x46 && formatID != 0x50) dict["cardHolderName"] = name;
    }
    const std::string pending = pendingName();
    // The PIN block fields exist from the start in these cases; decodePinBlock overwrites them
    // when the card waits for a PIN.
    if (pending == dozuzuz::kPinSwipeWithWorkingKey1D || pending == dozuzuz::kPinSwipeWithAmount1E ||
        pending == dozuzuz::kPinSwipeModeFreq || formatID == 0x51) {
      dict["epb"] = "";
      dict["ksnForEPB"] = "";
    }
    if (formatID == 0x51) {
      dict["partialTrack"] = partial;
      const auto caret = partial.find('^');
      const std::string before = caret == std::string::npos ? std::string() : partial.substr(0, caret);
      dict["cardHolderName"] = before.empty() ? partial : before;
    }
    if (formatID == 0x46) {
      const auto asText = [](const std::string& hex, int length, int extra) {
        const std::string ascii = GA_GenericAudioController::hexStringToAscii(hex);
        // The count is made even: t2 = 37 gives 40 and t3 = 104 gives 108. Text shorter than that
        // rejects the card.
        return cutExactly(ascii, static_cast<std::size_t>(std::max((length + extra) / 2 * 2, 0)));
      };
      dict["encTrack2"] = asText(textOf("EncTrack2"), t2, 3);
      dict["encTrack3"] = asText(textOf("EncTrack3"), t3, 5);
    } else if (formatID == 0x47 || formatID == 0x55 || formatID == 0x64) {
      dict["encTrack2"] = encTrack2;
      dict["encTrack3"] = encTrack3;
    } else if (formatID == 0x53) {
      dict["encTracks"] = textOf("TrackData");
    } else {
      dict["encTracks"] = (t1 == 0 && t2 == 0 && t3 == 0 && formatID != 0x51) ? std::string() : encTrack;
    }
    if (formatID != 0x47 && formatID != 0x53) dict["ksn"] = ksn;
    if (formatID == 0x43) dict["mac"] = cardLower(textOf("MAC"));
    if (formatID == 0x39 || formatID == 0x46 || formatID == 0x50 || formatID == 0x64) {
      dict["randomNumber"] = cardLower(textOf("RandomNumber"));
    }
    // Must come after the general keys are set, since it takes two of them out again.
    if (formatID == 0x64) {
      dict.erase("cardHolderName");
      dict.erase("ksn");
      dict["psamNo"] = cardLower(textOf("PSAM"));
      dict["terminalNo"] = cardLower(textOf("TerminalNo"));
      dict["iccNo"] = cardLower(textOf("IccNo"));
    }
    handOverCardData(std::move(dict), has("PinEntryFlag"), textOf("PinEntryFlag"));
  } catch (const CardCutFailure&) {
    ORIN_LOG(Info, kCardLogTag, "DOzuzuzLog_COM_7");
    stopWithDecodeError(2);
  }
}

// Ends the table path according to the pending command: finish at once, go on to PIN entry, or
// merely turn idle.
void DOzuzuzController::handOverCardData(platform::Value dict, bool hasPinEntryFlag, const std::string& pinEntryFlag) {
  const std::string pending = pendingName();
  if (pending == dozuzuz::kPinSwipeModeFreq) {
    // A flag other than "01" means no PIN follows. A packet without the flag goes on to PIN entry,
    // as "01" does.
    if (hasPinEntryFlag && pinEntryFlag != "01") {
      stopDOzuzuzBySystem();
      post(CardCallback::onDecodeCompleted, [dict](auto& d) { d.onDecodeCompleted(dict); });
      return;
    }
    // The PIN is taken on the reader next: the card waits for the PIN block.
    cardDataDictForPinEntry_ = dict;
    // Renaming the pending command makes decodePinKeyResponse accept the key replies that follow,
    // so it has to happen before the tone is sent.
    objCmdTempData_->currCmdName = dozuzuz::kPinEntryModeFreq;
    hub()->GenerateTone_Frequency(1000, 0.2, tableValue(dozuzuz::kPinEntryModeFreq), 0.2);
    return;
  }
  if (pending == dozuzuz::kPinSwipeWithWorkingKey1D) {
    // This command turns idle without stopDOzuzuzBySystem, unlike the ordinary swipe below.
    updateControllerState(kStateIdle);
    post(CardCallback::onDecodeCompleted, [dict](auto& d) { d.onDecodeCompleted(dict); });
    return;
  }
  stopDOzuzuzBySystem();
  track3Of255To0(dict);
  post(CardCallback::onDecodeCompleted, [dict](auto& d) { d.onDecodeCompleted(dict); });
}
