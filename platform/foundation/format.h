// printf-style formatting with the platform's "%@" conversion: "%@" prints
// the text of an object argument, and "(null)" for a missing one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/value_fwd.h"

namespace platform {

class FormatArg {
 public:
  FormatArg(std::nullptr_t) : v_(std::monostate{}) {}
  FormatArg(std::nullopt_t) : v_(std::monostate{}) {}
  FormatArg(bool b) : v_(static_cast<std::int64_t>(b)) {}
  FormatArg(int i) : v_(static_cast<std::int64_t>(i)) {}
  FormatArg(long i) : v_(static_cast<std::int64_t>(i)) {}
  FormatArg(long long i) : v_(static_cast<std::int64_t>(i)) {}
  FormatArg(unsigned i) : v_(static_cast<std::uint64_t>(i)) {}
  FormatArg(unsigned long i) : v_(static_cast<std::uint64_t>(i)) {}
  FormatArg(unsigned long long i) : v_(static_cast<std::uint64_t>(i)) {}
  FormatArg(double d) : v_(d) {}
  FormatArg(float d) : v_(static_cast<double>(d)) {}
  FormatArg(const char* s);
  FormatArg(std::string_view s) : v_(std::string(s)) {}
  FormatArg(const std::string& s) : v_(s) {}
  FormatArg(const std::optional<std::string>& s);
  FormatArg(const Value& v);

  using Storage = std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::string>;
  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

// Conversions: d i u x X o c (integers, any length modifier), f F e E g G
// (reals), s and @ (text; a missing argument prints "(null)"), %% and the
// flags, width and precision of printf ("*" not supported). A conversion
// without an argument prints nothing; surplus arguments are ignored.
std::string stringWithFormat(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return stringWithFormat(fmt, {FormatArg(args)...});
}

}  // namespace platform
