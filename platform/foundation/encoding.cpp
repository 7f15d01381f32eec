/*
 * Converts text between UTF-8 and named character sets by way of UTF-16, the form ICU converters
 * work with. The public functions only choose the converter name; encode and decode do the work.
 * Both open a converter, run it once without a buffer to learn the output size, then run it again
 * to fill a string of that size. Failure is an empty optional, which callers must tell apart from
 * the empty string that empty input can give.
 */
#include "platform/foundation/encoding.h"

#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "platform/foundation/text.h"

namespace platform::encoding {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter of its own for each call (converters keep state), that stops
// at the first byte or character it cannot convert instead of substituting.
Converter open(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  // ICU calls do nothing once status holds a failure, so the one check after both calls covers
  // either.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return c;
}

std::optional<std::string> encode(const char* name, std::string_view utf8) {
  if (!text::isValidUtf8(utf8)) return std::nullopt;
  if (utf8.empty()) return std::string();
  Converter c = open(name);
  if (!c) return std::nullopt;
  const std::u16string u = text::toUtf16(utf8);
  const auto* source = reinterpret_cast<const UChar*>(u.data());
  const auto length = static_cast<int32_t>(u.size());
  UErrorCode status = U_ZERO_ERROR;
  // With no buffer ICU only counts: "中" needs 2 bytes in GB18030. It reports this as
  // U_BUFFER_OVERFLOW_ERROR, a failure code that is the expected answer here.
  const int32_t needed = ucnv_fromUChars(c.get(), nullptr, 0, source, length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  ucnv_reset(c.get());
  ucnv_fromUChars(c.get(), out.data(), needed, source, length, &status);
  // The buffer has no room for a terminating NUL; ICU then sets a warning, which U_FAILURE does
  // not count.
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::optional<std::string> decode(const char* name, std::string_view bytes) {
  if (bytes.empty()) return std::string();
  Converter c = open(name);
  if (!c) return std::nullopt;
  const auto length = static_cast<int32_t>(bytes.size());
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = ucnv_toUChars(c.get(), nullptr, 0, bytes.data(), length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string u(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  ucnv_reset(c.get());
  ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(u.data()), needed, bytes.data(), length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return text::fromUtf16(u);
}

}  // namespace

std::optional<std::string> toGB18030(std::string_view utf8) { return encode("GB18030", utf8); }

std::optional<std::string> fromGB18030(std::string_view bytes) { return decode("GB18030", bytes); }

std::optional<std::string> toGBK(std::string_view utf8) { return encode("GBK", utf8); }

std::optional<std::string> fromGBK(std::string_view bytes) { return decode("GBK", bytes); }

std::optional<std::string> toUTF8(std::string_view bytes, std::string_view charset) {
  const std::string name(charset);
  if (name.empty()) return std::nullopt;
  // decode returns on empty input before opening a converter, so the name is checked here;
  // otherwise an unknown set would pass.
  if (bytes.empty()) return open(name.c_str()) ? std::optional<std::string>(std::string()) : std::nullopt;
  return decode(name.c_str(), bytes);
}

}  // namespace platform::encoding
