// The first vendor's TLV readers over a reader's bytes: the hub's parser
// (both dictionary forms, from bytes and from hex text), its card-data
// decoding with the named tags, the filter, the card-data TLV of the track
// packets, the EMV controller's item walk and the mapping-byte replies; a
// parsed dictionary must also write back.
//
// Input: which readers (the first byte), then the TLV bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/emv/emv_tlv.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Hub = GA_GenericAudioController;
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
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
