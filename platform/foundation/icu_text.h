// UTF-8 text to and from ICU's strings, for the parts of the foundation
// built on ICU. Not part of the public interface.
#pragma once

#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace platform::detail {

inline icu::UnicodeString toUnicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace platform::detail
