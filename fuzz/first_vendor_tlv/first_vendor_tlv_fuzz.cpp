// The first vendor's TLV readers over a reader's bytes: the hub's parser
// (both dictionary forms, from bytes and from hex text), its card-data
// decoding with the named tags, the filter, the card-data TLV of the track
// packets, the EMV controller's item walk and the mapping-byte replies; a
// parsed dictionary must also write back.
//
// Input: which readers (the first byte), then the TLV bytes.
//
// First byte's bit 7 set: a body the simulated EMV reader writes instead,
// read back. After the first byte come the items, each a byte whose value
// mod 3 is the tag's length less one, the tag's bytes (made a BER tag: a
// one-byte tag neither 00 nor with its low five bits all set, a longer
// one with them set and bit 7 on every byte but the last), a two-byte
// value length (little-endian) and the value (as far as the input goes).
// The hub's dictionaries must hold each tag's value (the last one of a
// tag written twice) and its whole item, the EMV controller's walk must
// visit the items as written, and the dictionary the hub writes must read
// back as itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/emv/emv_tlv.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "tests/sim/first_vendor/emv_reader/emv_reader_firmware.h"

namespace {

using Hub = GA_GenericAudioController;

// A tag the reader may send, from the input.
platform::bytes::Bytes berTag(fuzz::Input& in) {
  const std::size_t count = in.byte() % 3 + 1;
  platform::bytes::Bytes tag = in.takeBytes(count);
  tag.resize(count, 0);
  if (count == 1) {
    if ((tag[0] & 0x1F) == 0x1F) tag[0] ^= 0x01;
    if (tag[0] == 0x00) tag[0] = 0x01;
    return tag;
  }
  tag[0] |= 0x1F;
  for (std::size_t i = 1; i + 1 < count; ++i) tag[i] |= 0x80;
  tag[count - 1] &= 0x7F;
  return tag;
}

[[noreturn]] void readBackFailed(const char* what, std::size_t items, std::size_t bytes) {
  std::fprintf(stderr, "first_vendor_tlv: the simulated reader's %zu items (%zu bytes) %s\n", items,
               bytes, what);
  __builtin_trap();
}

// The simulated reader's body, read back.
void readBackBody(fuzz::Input& in) {
  std::vector<std::pair<platform::bytes::Bytes, platform::bytes::Bytes>> items;
  std::vector<std::pair<std::string, platform::bytes::Bytes>> written;
  Hub::TlvDict values;
  Hub::TlvDict wholeItems;
  while (in.remaining() > 0) {
    platform::bytes::Bytes tag = berTag(in);
    platform::bytes::Bytes value = in.takeBytes(in.u16());
    const std::string tagHex = Hub::nsDataToHexString(tag);
    written.emplace_back(tagHex, value);
    values[tagHex] = Hub::nsDataToHexString(value);
    items.emplace_back(std::move(tag), std::move(value));
  }
  const platform::bytes::Bytes body = sim::emvReaderTlv(written);
  // Each item's bytes as written, for the dictionary of whole items.
  std::size_t at = 0;
  for (const auto& [tag, value] : items) {
    const std::size_t head = tag.size() + (value.size() < 0x80 ? 1 : value.size() < 0x100 ? 2 : 3);
    wholeItems[Hub::nsDataToHexString(tag)] =
        Hub::nsDataToHexString(platform::bytes::ByteView(body).subspan(at, head + value.size()));
    at += head + value.size();
  }
  if (at != body.size()) readBackFailed("make a body of another length", items.size(), body.size());

  const int length = static_cast<int>(body.size());
  if (Hub::convertTlvUnsignedCharDataToDict(body.data(), length, 0) != values)
    readBackFailed("read as other values", items.size(), body.size());
  if (Hub::convertTlvUnsignedCharDataToDict(body.data(), length, 1) != wholeItems)
    readBackFailed("read as other whole items", items.size(), body.size());
  std::size_t visited = 0;
  bool same = true;
  const bool walked =
      emv_tlv::walk(body, [&](platform::bytes::ByteView tag, platform::bytes::ByteView value) {
        same = same && visited < items.size() &&
               platform::bytes::Bytes(tag.begin(), tag.end()) == items[visited].first &&
               platform::bytes::Bytes(value.begin(), value.end()) == items[visited].second;
        ++visited;
      });
  if (!walked || !same || visited != items.size())
    readBackFailed("walk as other items", items.size(), body.size());
  if (Hub::convertTlvHexStringToDict(Hub::convertTlvDictToHexString(values)) != values)
    readBackFailed("make a dictionary the hub writes as another", items.size(), body.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
  if (selector & 0x80) {
    readBackBody(in);
    return 0;
  }
  const platform::bytes::Bytes tlv = in.restBytes();
  const std::string hex = Hub::nsDataToHexString(tlv);

  switch (selector % 4) {
    case 0: {
      const Hub::TlvDict values = Hub::convertTlvUnsignedCharDataToDict(tlv.data(), static_cast<int>(tlv.size()), 0);
      Hub::convertTlvUnsignedCharDataToDict(tlv.data(), static_cast<int>(tlv.size()), 1);
      Hub::convertTlvDictToHexString(values);
      Hub::convertTlvHexStringToDict(hex);
      break;
    }
    case 1:
      Hub::decodeTlv(hex);
      Hub::filterTlv(hex, {"C0", "C2", "5A", "9F26", "DF826E"});
      break;
    case 2:
      Hub::decodeCardDataTlv(tlv);
      emv_tlv::walk(tlv, [](platform::bytes::ByteView, platform::bytes::ByteView) {});
      break;
    default: {
      // The PIN pad's reply fields: fixed lengths and self-counted ones.
      const Hub::MappingFieldList fields = {{"ksn", 10}, {"track", -1}, {"pan", -1}, {"status", 1},
                                            {"random", 8}, {"data", -1}, {"mac", 4}, {"extra", -1},
                                            {"flag", 1}};
      Hub::decodeMappingByteCommandFormat(tlv, fields);
      break;
    }
  }
  return 0;
}
