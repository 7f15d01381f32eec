// MD5 digests of texts as hexadecimal text. Each digests the text's bytes up
// to the first NUL.
#pragma once

#include <string>
#include <string_view>


// 32 lower-case hex digits.
std::string md5(std::string_view str);
// 32 upper-case hex digits.
std::string MD5(std::string_view str);
// 32 lower-case hex digits.
std::string md5HexDigest(std::string_view input);

