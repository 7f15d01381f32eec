// The hub's BER-style TLV parser, builder and filter, and the reader's
// named card-data tags.
#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/hex_text.h"

namespace {

using TlvDict = GA_GenericAudioController::TlvDict;
using platform::bytes::ByteView;

// Uppercase matters: tags become dictionary keys and are compared as text, so "9f02" would not
// match "9F02".
constexpr char kTlvHexDigits[] = "0123456789ABCDEF";

// Appends two digits per byte behind whatever the text already holds: 9F 02 adds "9F02", and a
// count of 0 adds nothing.
void appendTlvHex(std::string& out, const std::uint8_t* data, std::size_t count) {
  const std::size_t at = out.size();
  out.resize(at + count * 2);
  // The pointer is taken after the resize, which may move the text to new storage.
  char* p = out.data() + at;
  for (std::size_t i = 0; i < count; ++i) {
    *p++ = kTlvHexDigits[data[i] >> 4];
    *p++ = kTlvHexDigits[data[i] & 0xF];
  }
}

// One parsed item: offsets into the buffer.
struct TlvItem {
  std::size_t start;       // first tag byte
  std::size_t tagEnd;      // one past the last tag byte
  std::size_t valueStart;  // first value byte
  std::size_t valueEnd;    // one past the last value byte
};

// Walks the items of a buffer, calling `visit` for each valid one, until a
// tag 00, an item that runs past the end, or the end.
template <class Visit>
void walkTlv(const std::uint8_t* data, std::size_t length, Visit&& visit) {
  // Stays at or below length throughout, which the subtraction in the value check relies on.
  std::size_t p = 0;
  while (p < length) {
    TlvItem item{};
    item.start = p;
    const std::uint8_t first = data[p++];
    // Five set low bits announce a tag of more than one byte. 9F 02 ends at 02, whose bit 7 is
    // clear; DF 82 03 goes on past 82 and ends at 03; 5A is complete by itself.
    if ((first & 0x1F) == 0x1F) {
      // Further tag bytes while bit 7 is set, and the first without it.
      for (;;) {
        if (p >= length) return;
        const std::uint8_t next = data[p++];
        if ((next & 0x80) == 0) break;
      }
    } else if (first == 0x00) {
      return;
    }
    item.tagEnd = p;

    if (p >= length) return;
    const std::uint8_t lengthByte = data[p++];
    std::size_t valueLength = lengthByte;
    // Length byte 82 puts the length in the next two bytes, high byte first, so 82 01 2C means
    // 300. Length byte 81, handled below, puts it in one byte, so 81 90 means 144.
    if ((lengthByte & 0x80) && (lengthByte & 0x02)) {
      if (p + 2 > length) return;
      valueLength = static_cast<std::size_t>(data[p]) << 8 | data[p + 1];
      p += 2;
    } else if ((lengthByte & 0x80) && (lengthByte & 0x01)) {
      if (p + 1 > length) return;
      valueLength = data[p];
      p += 1;
    }
    item.valueStart = p;
    // Compares with what is left instead of adding to p, so a large length can't wrap the sum. The
    // cut-off item is not visited; those before it already were.
    if (valueLength > length - p) return;
    p += valueLength;
    item.valueEnd = p;
    // By now the whole item lies inside the buffer, so the visitor can use its offsets without
    // further checks. Values are not searched for nested items; a constructed tag is reported as
    // one item.
    visit(item);
  }
}

std::string tlvTagText(const std::uint8_t* data, const TlvItem& item) {
  std::string tag;
  appendTlvHex(tag, data + item.start, item.tagEnd - item.start);
  return tag;
}

// An empty text passes, which is how an item without a value is allowed. For a tag that would be
// wrong, so convertTlvDictToHexString tests for an empty one itself.
bool isEvenHexText(std::string_view text) {
  return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
           return first_vendor_link::hexDigitValue(c) >= 0;
         });
}

// Uses the shortest form that walkTlv reads back: 0x7F gives "7F", 0x80 gives "8180" and 300 gives
// "82012C". The caller must keep the length within 0xFFFF, as higher bits are dropped.
void appendTlvLength(std::string& out, std::size_t length) {
  if (length > 0xFF) {
    out += "82";
    const std::uint8_t be[2] = {static_cast<std::uint8_t>(length >> 8),
                                static_cast<std::uint8_t>(length)};
    appendTlvHex(out, be, 2);
  } else {
    if (length > 0x7F) out += "81";
    const std::uint8_t one = static_cast<std::uint8_t>(length);
    appendTlvHex(out, &one, 1);
  }
}

// Adds `name` with the value of `tag` when the tag is present.
void nameTag(TlvDict& out, const TlvDict& tags, const char* tag, const char* name) {
  auto it = tags.find(tag);
  if (it != tags.end()) out[name] = it->second;
}

}  // namespace

// Format 0 stores the value alone and format 1 the complete item: 9C 01 00 becomes "00" or
// "9C0100" under the key "9C". When a tag repeats, the last item wins. A damaged end is not
// reported; the result just holds the items before it.
GA_GenericAudioController::TlvDict GA_GenericAudioController::convertTlvUnsignedCharDataToDict(
    const std::uint8_t* data, int tlvLength, int returnDictFormat) {
  TlvDict out;
  if (data == nullptr || tlvLength <= 0) return out;
  if (returnDictFormat != 0 && returnDictFormat != 1) return out;
  walkTlv(data, static_cast<std::size_t>(tlvLength), [&](const TlvItem& item) {
    std::string value;
    if (returnDictFormat == 0) {
      appendTlvHex(value, data + item.valueStart, item.valueEnd - item.valueStart);
    } else {
      // The whole item as received; an empty one keeps its tag and length.
      appendTlvHex(value, data + item.start, item.valueEnd - item.start);
    }
    out.insert_or_assign(tlvTagText(data, item), std::move(value));
  });
  return out;
}

GA_GenericAudioController::TlvDict GA_GenericAudioController::convertTlvUnsignedCharDataToDict(
    const std::uint8_t* data, int tlvLength) {
  return convertTlvUnsignedCharDataToDict(data, tlvLength, 0);
}

GA_GenericAudioController::TlvDict GA_GenericAudioController::convertTlvHexStringToDict(
    std::string_view hex) {
  if (hex.empty()) return {};
  const Bytes bytes = hexStringToBytes(hex);
  // Half the text's length, rounded down, is the byte count, so a text of 7 digits offers 3 bytes
  // to the walk.
  return convertTlvUnsignedCharDataToDict(bytes.data(), static_cast<int>(hex.size() / 2), 0);
}

GA_GenericAudioController::TlvDict GA_GenericAudioController::convertTlvDataToDict(ByteView data) {
  if (data.empty()) return {};
  return convertTlvUnsignedCharDataToDict(data.data(), static_cast<int>(data.size()), 0);
}

// Takes the binary member "tlvData" alone. If it is missing or of another type, the result is
// empty, the same as for data without items.
GA_GenericAudioController::TlvDict GA_GenericAudioController::convertTlvToDict(
    const platform::Value& dict) {
  const platform::Value* tlv = platform::member(dict, "tlvData");
  if (tlv == nullptr || !platform::isData(*tlv)) return {};
  return convertTlvDataToDict(tlv->get_binary());
}

// Writes the items in the dictionary's order, not the order they were once received in. One bad
// entry voids the whole text, and an empty dictionary gives "" as well, so the return value alone
// doesn't tell failure from nothing to do.
std::string GA_GenericAudioController::convertTlvDictToHexString(const TlvDict& dict) {
  std::string out;
  for (const auto& [tag, value] : dict) {
    if (tag.empty() || !isEvenHexText(tag) || !isEvenHexText(value)) {
      ORIN_LOG(Warning, "GA_GenericAudioController", "GALog_TlvErr_1: " + tag);
      return "";
    }
    const std::size_t length = value.size() / 2;
    // Two length bytes are the most appendTlvLength writes, and they can't hold more than this.
    if (length > 0xFFFF) {
      ORIN_LOG(Warning, "GA_GenericAudioController", "GALog_TlvErr_2");
      return "";
    }
    out += tag;
    appendTlvLength(out, length);
    out += value;
  }
  return out;
}

// Picks complete items by asking for format 1, so the tag and length bytes are passed on as
// received and not coded anew. The order is that of the dictionary, not of includeTags, and the
// wanted tags must be in uppercase hex to match.
std::string GA_GenericAudioController::filterTlv(std::string_view hex,
                                                 const std::vector<std::string>& includeTags) {
  if (hex.empty()) return "";
  const Bytes bytes = hexStringToBytes(hex);
  const TlvDict items =
      convertTlvUnsignedCharDataToDict(bytes.data(), static_cast<int>(hex.size() / 2), 1);
  std::string out;
  for (const auto& [tag, item] : items)
    if (std::find(includeTags.begin(), includeTags.end(), tag) != includeTags.end()) out += item;
  return out;
}

// Adds readable names next to the raw tags, which stay in the result except for C3 in one case.
// Lookups go to the untouched copy `tags`, so changes to `out` can't influence a later one.
GA_GenericAudioController::TlvDict GA_GenericAudioController::decodeTlv(std::string_view hex) {
  const TlvDict tags = convertTlvHexStringToDict(hex);
  TlvDict out = tags;
  nameTag(out, tags, "C0", "onlineMessageKsn");
  nameTag(out, tags, "C1", "onlinePinKsn");
  nameTag(out, tags, "C2", "encOnlineMessage");
  if (auto pan = tags.find("C4"); pan != tags.end()) {
    std::string masked = pan->second;
    // An odd number of digits is filled up with an F to whole bytes; "123F" becomes "123". One F
    // at most is taken off.
    if (masked.size() >= 2 && masked.back() == 'F') masked.pop_back();
    out["maskedPAN"] = masked;
  }
  // C3 holds the KSN of the batch or of the reversal message, and which one shows in the presence
  // of C5 or C6. With both present, it is stored under both names.
  const bool batch = tags.count("C5") != 0;
  const bool reversal = tags.count("C6") != 0;
  if (batch) {
    nameTag(out, tags, "C5", "encBatchMessage");
    nameTag(out, tags, "C3", "batchKsn");
  }
  if (reversal) {
    nameTag(out, tags, "C6", "encReversalMessage");
    nameTag(out, tags, "C3", "reversalKsn");
  }
  // With neither message there is nothing the KSN could belong to, so the raw tag is removed too.
  if (!batch && !reversal) out.erase("C3");
  nameTag(out, tags, "C7", "track2EqKsn");
  nameTag(out, tags, "C8", "encTrack2Eq");
  nameTag(out, tags, "C9", "encPAN");
  nameTag(out, tags, "CA", "encTrack2EqRandomNumber");
  nameTag(out, tags, "CB", "finalMessage");
  if (auto service = tags.find("CC"); service != tags.end())
    out["serviceCode"] = service->second.substr(0, 3);
  nameTag(out, tags, "CD", "mac");
  nameTag(out, tags, "CE", "macKsn");
  nameTag(out, tags, "DF8203", "encWorkingKey");
  nameTag(out, tags, "DF8204", "accountSelected");
  return out;
}
