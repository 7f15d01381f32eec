// The application's string table: "Localizable.strings" of the main
// bundle, in the platform's strings format, and the lookup that screens use
// for the texts they show by key.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class StringTable {
 public:
  // Reads the strings format:
  //   /* a comment */  // a comment to the end of the line
  //   "key" = "value";
  // Quoted texts may span lines and escape \" \' \\ \n \t \r and \uXXXX
  // (\UXXXX too): four hexadecimal digits of a UTF-16 unit, a surrogate
  // pair making one character and a lone surrogate U+FFFD. The bytes are
  // UTF-8 (a leading byte-order mark is skipped) or UTF-16 with its
  // byte-order mark. A later entry of a key replaces an earlier one.
  //
  // A malformed entry (no closing quote, no "=" or ";", an unknown escape,
  // a key or value that is not UTF-8) is left out and counted; reading goes
  // on at the start of the line where the fault was found, or at the next
  // line when the fault lies on the entry's first line. The entries around
  // it are kept.
  static StringTable parse(std::string_view bytes);
  // The table in a file; nothing when the file cannot be read.
  static std::optional<StringTable> readFile(const std::string& path);

  // The main bundle's "Localizable.strings", read once per bundle root
  // (the test environment drops it between tests). A bundle without the
  // file, or with one that cannot be read, has an empty table.
  static std::shared_ptr<const StringTable> main();

  // The text of a key; nothing when the table lacks it.
  const std::string* find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  // How many malformed entries reading left out.
  std::size_t skippedEntries() const { return skipped_; }
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

 private:
  friend class StringsParser;
  std::map<std::string, std::string, std::less<>> entries_;
  std::size_t skipped_ = 0;
};

// The text of `key` in the main bundle's string table, with an empty
// default text and no table name: a key the table lacks (or a table that
// is missing or unreadable) shows as the key itself.
std::string localizedString(std::string_view key);

}  // namespace platform
