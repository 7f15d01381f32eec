#include <charconv>

#include "tools/payserver/actions/actions.h"

namespace payserver {

bool isDigits(const std::string& s, std::size_t length) {
  return s.size() == length && s.find_first_not_of("0123456789") == std::string::npos;
}

bool isMobileNumber(const std::string& text) {
  return text.size() == 11 && text[0] == '1' &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

bool hasRegisteredRealName(const User& user) {
  const std::string& flag = user.authenFlag;
  return !user.realName.empty() && (flag == "2" || flag == "3" || flag == "6");
}

std::optional<std::int64_t> readFen(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::int64_t fen = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fen);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return fen;
}

}  // namespace payserver
