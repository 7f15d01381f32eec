// The hub's mapping-byte command payloads: a bitmap says which of an
// ordered list of optional fields is present, and only those follow.
#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace {

constexpr std::size_t kMaxMappingBytes = 5;
constexpr std::size_t kMaxMappingFields = kMaxMappingBytes * 8;

}  // namespace

std::optional<GA_GenericAudioController::Bytes>
GA_GenericAudioController::buildMappingByteCommandFormat(const std::vector<platform::Value>& fields,
                                                         bool isRequireAck) {
  if (fields.size() > kMaxMappingFields) return std::nullopt;
  const std::size_t count = std::max<std::size_t>((fields.size() + 7) / 8, 1);

  Bytes mapping(count, 0);
  Bytes values;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const platform::Value& field = fields[i];
    if (field.is_null()) continue;
    Bytes bytes;
    if (platform::isData(field)) {
      bytes = field.get_binary();
    } else if (field.is_string()) {
      bytes = hexStringToBytes(field.get_ref<const std::string&>());
    } else {
      // A field of another kind has no bytes to send: marking it present
      // would make the reader read the next field in its place.
      return std::nullopt;
    }
    if (bytes.empty()) continue;
    mapping[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    values.insert(values.end(), bytes.begin(), bytes.end());
  }

  // Every mapping byte the count announces is written, zero ones included.
  Bytes out;
  out.reserve(2 + count + values.size());
  out.push_back(0x10);
  out.push_back(static_cast<std::uint8_t>(count + (isRequireAck ? 0x10 : 0)));
  out.insert(out.end(), mapping.begin(), mapping.end());
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

std::optional<platform::Value> GA_GenericAudioController::decodeMappingByteCommandFormat(
    ByteView data, const MappingFieldList& dataKeyAndLengthArray) {
  if (data.size() < 2) return std::nullopt;
  const std::size_t announced = data[0] & 0x0F;
  // The mapping bytes that are there, at most five.
  const std::size_t count = std::min({announced, kMaxMappingBytes, data.size() - 1});
  const ByteView mapping = data.subspan(1, count);
  std::size_t p = 1 + count;

  platform::Value out = platform::Value::object();
  out["isRequireAck"] = data[0] > 0x0F;
  // Bit 7 of mapping byte j stands for field 8j, bit 0 for field 8j + 7.
  for (std::size_t j = 0; j < count; ++j) {
    for (int bit = 7; bit >= 0; --bit) {
      const std::size_t index = j * 8 + static_cast<std::size_t>(7 - bit);
      if (index >= dataKeyAndLengthArray.size()) break;
      if ((mapping[j] & (1 << bit)) == 0) continue;
      const auto& [name, declared] = dataKeyAndLengthArray[index];
      std::size_t length = 0;
      bool valid = true;
      if (declared == -1) {
        valid = p < data.size();
        if (valid) length = data[p++];
      } else if (declared < 0) {
        valid = false;
      } else {
        length = static_cast<std::size_t>(declared);
      }
      if (!valid || length > data.size() - p) {
        ORIN_LOG(Warning, "GA_GenericAudioController",
                 platform::format("Error - %d%d invalid length", static_cast<int>(j), bit));
        break;  // on with the next mapping byte
      }
      out[name] = nsDataToHexString(data.subspan(p, length));
      p += length;
    }
  }
  return out;
}
