/*
 * Checks texts against fixed patterns and fields for being blank. Phone and identity numbers go
 * through regexMatches, while the e-mail check searches with a compiled expression. The isEmpty
 * overloads settle null and non-text values first and then end in the string_view one.
 */
#include "app/widgets/ns_string_valide.h"

#include <optional>

#include "platform/foundation/regex.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace {

// Each pattern takes 11 digits, and one match is enough: "17612345678" fails the first two and
// passes the third through its "76" branch.
constexpr std::string_view kMobilePatterns[] = {
    R"(^1(3[0-9]|47|5[0-35-9]|8[0-9])\d{8}$)",
    R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278]|78)\d)\d{7}$)",
    R"(^1(3[0-2]|5[256]|8[56]|76)\d{8}$)",
    R"(^1((33|53|8[09]|77)[0-9]|349)\d{7}$)",
};

constexpr std::string_view kEmailPattern =
    R"(\b([a-zA-Z0-9%_.+\-]+)@([a-zA-Z0-9.\-]+?\.[a-zA-Z]{2,6})\b)";

constexpr std::string_view kIDCardPattern = R"((^\d{15}$)|(^\d{17}([0-9]|X)$))";

}  // namespace

bool isPhoneNumberString(std::string_view text) {
  for (auto pattern : kMobilePatterns) {
    if (platform::regexMatches(pattern, text)) return true;
  }
  return false;
}

bool isEmailString(std::string_view text) {
  // Compiled on the first call and kept; had compiling failed, no text would pass.
  static const std::optional<platform::Regex> email =
      platform::Regex::compile(kEmailPattern, /*caseInsensitive=*/true);
  return email && email->find(text);
}

bool isEmpty(std::string_view text) { return platform::text::trim(text).empty(); }
bool isEmpty(const std::string& text) { return isEmpty(std::string_view(text)); }
bool isEmpty(const char* text) { return text == nullptr || isEmpty(std::string_view(text)); }

bool isEmpty(const platform::Value& value) {
  if (!value.is_string()) return true;
  return isEmpty(value.get_ref<const std::string&>());
}

bool isVaildString(std::string_view text, std::string_view pattern) {
  return platform::regexMatches(pattern, text);
}

bool isIDCardNumber18(std::string_view text) { return isVaildString(text, kIDCardPattern); }

bool isIDCardNumber15(std::string_view text) { return isVaildString(text, R"(^\d{15}$)"); }

bool isIDCardNumber(std::string_view text) {
  // The pattern knows only the capital "X", hence the upper-casing; the length test then shuts out
  // the 15-digit form, which the pattern also accepts.
  const std::string upper = platform::text::uppercase(text);
  return platform::text::utf16Length(upper) == 18 && isIDCardNumber18(upper);
}
