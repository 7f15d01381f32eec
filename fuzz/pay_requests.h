// What the harnesses of the payment requests share: the device and session
// the application builds its requests with (fixed, so that the seeds
// written by make_seeds read the same in every run), and the fields of a
// request as the input gives them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/value.h"
#include "server/request_envelope.h"
#include "tools/payserver/envelope.h"

namespace fuzz {

// The instant the seeds' requests were made at, and the signed-in user
// they were made for.
inline constexpr double kRequestInstant = 1714960800;
inline constexpr std::string_view kRequestMobile = "13800138000";
inline constexpr std::string_view kRequestToken = "0123456789ABCDEF";

// The application's inputs to the envelope, as a signed-in phone has them.
// The password and PIN blocks are left to the caller.
inline EnvelopeInputs requestInputs() {
  EnvelopeInputs in;
  in.appUser = "orinpay";
  in.clientVersion = "2.1.0";
  in.signKey = std::string(payserver::kSignKey);
  in.systemVersion = "8.0";
  in.model = "Phone";
  in.deviceName = "Demo phone";
  in.bundleIdentifier = "com.example.orin";
  in.userIP = "192.168.1.8";
  in.deviceIdentifier = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8";
  in.location = {"31.2304", "121.4737", "上海市黄浦区", "200001"};
  in.signedIn = true;
  in.sessionMobile = std::string(kRequestMobile);
  in.sessionToken = std::string(kRequestToken);
  in.now = kRequestInstant;
  in.timeZone = "Asia/Shanghai";
  in.transLogo = [] { return std::string("000001"); };
  return in;
}

// The characters of a field name: the first, and the others.
inline constexpr std::string_view kNameFirst =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view kNameRest =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// A field name as the application writes them (a letter, then letters,
// digits and '_'), made from the input's bytes; empty for no bytes.
inline std::string fieldName(const platform::bytes::Bytes& bytes) {
  std::string name;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string_view alphabet = i == 0 ? kNameFirst : kNameRest;
    name.push_back(alphabet[bytes[i] % alphabet.size()]);
  }
  return name;
}

// A counted name (mapped by fieldName, so that a name as written reads
// back as itself), then a counted value: the input's fields up to its end.
// The text's bytes go as they are.
template <typename Visit>
void forEachField(Input& in, Visit&& visit) {
  while (in.remaining() > 0) {
    const std::string name = fieldName(in.counted());
    const platform::bytes::Bytes value = in.counted();
    if (!name.empty()) visit(name, std::string(value.begin(), value.end()));
  }
}

// The bytes of a name that fieldName maps back to `name` (its letters,
// digits and '_' are their own positions' bytes): for writing seeds.
inline platform::bytes::Bytes fieldNameBytes(std::string_view name) {
  platform::bytes::Bytes out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const std::string_view alphabet = i == 0 ? kNameFirst : kNameRest;
    out.push_back(static_cast<std::uint8_t>(alphabet.find(name[i])));
  }
  return out;
}

}  // namespace fuzz
