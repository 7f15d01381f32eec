/*
 * Holds the checks of request fields and credentials that actions share. The text tests give a
 * plain yes or no or a parsed number, while the password and SMS code checks return the refusal to
 * send, or nothing when the request may go on. Password work done ahead of the action is taken
 * from the context only when it belongs to the same inputs; otherwise it is done on the spot.
 */
#include <charconv>

#include "tools/payserver/actions/actions.h"
#include "tools/payserver/passwords.h"

namespace payserver {

bool isDigits(const std::string& s, std::size_t length) {
  return s.size() == length && s.find_first_not_of("0123456789") == std::string::npos;
}

bool isMobileNumber(const std::string& text) {
  return text.size() == 11 && text[0] == '1' &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

std::string keptPassword(const ActionContext& c, const std::string& name) {
  // A hash made ahead is preferred. Without one, a field that has no password block yields the
  // hash of empty text, not an error, so callers test for the block first.
  if (auto made = c.keptPasswords.find(name); made != c.keptPasswords.end()) return made->second;
  auto block = c.passwords.find(name);
  return hashPassword(block != c.passwords.end() ? block->second.password : std::string());
}

bool matchesKept(const ActionContext& c, const std::string& kept, const std::string& typed) {
  // Both the kept hash and the typed text must be the same; if the kept one has changed since, the
  // pair no longer fits and is compared anew.
  for (const KeptComparison& ahead : c.comparedAhead) {
    if (ahead.kept == kept && ahead.typed == typed) return ahead.matches;
  }
  return passwordMatches(kept, typed);
}

bool hasRegisteredRealName(const User& user) {
  const std::string& flag = user.authenFlag;
  return !user.realName.empty() && (flag == "2" || flag == "3" || flag == "6");
}

std::optional<Answer> checkLoginPasswordAndCode(const ActionContext& c, const User& user,
                                                const std::string& appType) {
  // A missing or unreadable password is refused before anything reaches the user book. The SMS
  // code comes last, so a wrong password returns without the code being checked.
  auto password = c.passwords.find("password");
  if (password == c.passwords.end()) return c.answer(codes::kBadSecret, "密码未加密");
  if (!password->second.ok) return c.answer(codes::kBadSecret, "密码信息有误");
  if (auto refused = refuseLoginPassword(c, user.mobileNo, password->second.password, "登录密码错误"))
    return refused;
  return refuseMobileMac(c, user.mobileNo, appType);
}

std::optional<Answer> refuseLoginPassword(const ActionContext& c, const std::string& mobileNo,
                                          const std::string& password, std::string wrongDesc) {
  // Compared ahead as the request came in, unless that was with another
  // account's password.
  const bool fits = c.compared && c.compared->mobileNo == mobileNo && c.compared->password == password;
  switch (c.model.users().checkPassword(fits ? *c.compared : c.model.users().comparePassword(mobileNo, password))) {
    case PasswordCheck::Right:
      break;
    case PasswordCheck::Wrong:
      return c.answer(codes::kWrongPassword, std::move(wrongDesc));
    case PasswordCheck::Locked:
      return c.answer(codes::kPasswordLocked, "密码错误次数过多，请30分钟后再试或找回密码");
  }
  return std::nullopt;
}

std::optional<std::int64_t> readFen(const std::string& text) {
  // Digits only, since from_chars alone would accept "-5" and stop quietly at the point in
  // "12.50". "0050" reads as 50.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::int64_t fen = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fen);
  // Digits can still overflow: 9223372036854775807 is read, one more gives nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return fen;
}

bool isCardInfo(const std::string& cardInfo) {
  if (cardInfo.size() < 8 || cardInfo.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  const std::string kind = cardInfo.substr(0, 4);
  // Only these two kinds have their length checked; for others, hex text of at least eight
  // characters is enough.
  if (kind != "FA00" && kind != "FB00") return true;
  const std::string record = cardInfo.substr(8);
  unsigned count = 0;
  auto [end, ec] = std::from_chars(cardInfo.data() + 4, cardInfo.data() + 8, count, 16);
  // The four digits after the kind give the record's bytes in hex, two characters a byte:
  // "FA000002ABCD" states 2 and holds 2. The even test is needed because five characters halved
  // also give 2.
  return ec == std::errc() && end == cardInfo.data() + 8 && record.size() % 2 == 0 &&
         record.size() / 2 == count;
}

// The refusals share one code and differ only in text, so a caller can't tell them apart by code.
std::optional<Answer> mobileMacRefusal(const ActionContext& c, MobileMacCheck check) {
  switch (check) {
    case MobileMacCheck::Wrong:
      return c.answer(codes::kWrongMobileMac, "短信验证码错误");
    case MobileMacCheck::Expired:
      return c.answer(codes::kWrongMobileMac, "短信验证码已过期，请重新获取");
    case MobileMacCheck::Spent:
      return c.answer(codes::kWrongMobileMac, "短信验证码已使用，请重新获取");
    case MobileMacCheck::Voided:
      return c.answer(codes::kWrongMobileMac, kMobileMacsVoidedDesc);
    case MobileMacCheck::Ok:
      break;
  }
  return std::nullopt;
}

std::optional<Answer> refuseMobileMac(const ActionContext& c, const std::string& mobileNo,
                                     const std::string& appType) {
  return mobileMacRefusal(c, c.model.codes().checkMobileMacCode(mobileNo, appType, c.field("mobileMac")));
}

}  // namespace payserver
