// What the controller's operations share: the command IDs of the table,
// the checks of hex and decimal texts, the codes of transaction types and
// reads of input dictionaries.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/emv_device_format_protocol.h"

namespace emv_ops {

// The command ID of a table name ("8100"); "" for a name it lacks.
inline std::string commandId(std::string_view name) {
  const EmvCmdSetDict& table = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict();
  auto it = table.find(std::string(name));
  return it == table.end() ? std::string() : it->second;
}

// Only the digits 0 to 9, at least one.
inline bool isDecimalText(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Hex digits in pairs (the empty text included).
inline bool isEvenHexText(std::string_view text) {
  return text.size() % 2 == 0 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The one-byte code of a transaction type (0 to 6) in the reader's TLV
// items; `other` for any other type.
inline const char* transactionTypeCode(int type, const char* other) {
  switch (type) {
    case 0:
      return "04";
    case 1:
      return "08";
    case 2:
      return "02";
    case 3:
      return "06";
    case 4:
      return "10";
    case 5:
      return "12";
    case 6:
      return "14";
    default:
      return other;
  }
}

// The text of a dictionary member given as text or as a number; nothing
// when it is absent or of another kind.
inline std::optional<std::string> textMember(const platform::Value& dict, std::string_view key) {
  const platform::Value* v = platform::member(dict, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return platform::textOf(*v);
  return std::nullopt;
}

// The text without its blanks.
inline std::string withoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

}  // namespace emv_ops
