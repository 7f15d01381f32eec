// Chinese legacy encodings through ICU converters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::encoding {

// UTF-8 text to GB 18030 bytes ("中" gives D6 D0); nothing for invalid UTF-8.
std::optional<std::string> toGB18030(std::string_view utf8);
// GB 18030 bytes to UTF-8; nothing when the bytes are not valid GB 18030.
std::optional<std::string> fromGB18030(std::string_view bytes);
// GBK: characters outside GBK cannot be encoded and give nothing.
std::optional<std::string> toGBK(std::string_view utf8);
std::optional<std::string> fromGBK(std::string_view bytes);

// Bytes in the named character set (an IANA name such as "GB18030",
// "GBK", "ISO-8859-1", "UTF-8") to UTF-8; nothing for a set that is not
// known or bytes that are not valid in it.
std::optional<std::string> toUTF8(std::string_view bytes, std::string_view charset);

}  // namespace platform::encoding
