// What the two public controllers share when they turn the unified
// controller's generic callbacks into their own delegate calls.
#pragma once

#include <string>
#include <string_view>

#include "readers/first_vendor/emv/global/emv_wrapper.h"

namespace emv_public {

// The callback's name without "PS_" and from its first ":" on
// ("PS_onReturnKsn:" gives "onReturnKsn").
inline std::string callbackNameOf(const EmvWrapper& d) {
  const platform::Value* v = d.find(kKey_Wrapper_CallbackName);
  std::string name = v && v->is_string() ? v->get<std::string>() : std::string();
  for (auto at = name.find("PS_"); at != std::string::npos; at = name.find("PS_")) name.erase(at, 3);
  return name.substr(0, name.find(':'));
}

// A flag or a number read without a getter: NO and 0 when absent.
inline std::int64_t rawNumber(const EmvWrapper& d, std::string_view key) {
  const platform::Value* v = d.find(key);
  if (!v || !(v->is_number() || v->is_boolean())) return 0;
  return platform::asInt64(*v);
}
inline bool rawFlag(const EmvWrapper& d, std::string_view key) { return rawNumber(d, key) != 0; }

// Every occurrence of `from` replaced by `to`.
inline std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace emv_public
