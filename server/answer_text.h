// An answer's bytes as text: the character set its Content-Type names
// ("text/xml; charset=GBK"), and the body turned into UTF-8 by it.
#pragma once

#include <optional>
#include <string>

namespace net {
struct Response;
}

// The charset parameter of the answer's Content-Type, without quotes;
// empty when there is none.
std::string answerCharset(const net::Response& response);
// The body in UTF-8: converted from the named character set, or the bytes
// as they are when none is named. Nothing when the bytes are not valid in
// the named set or the set is unknown.
std::optional<std::string> answerText(const net::Response& response);
