/*
 * Turns the bytes of a strings file into a sorted key map and keeps the main bundle's map cached
 * for lookups by key. Bytes are first brought to UTF-8, then one parser walks them with a single
 * position that its helpers share and advance; when an entry fails, that position tells where to
 * resume. The cached table is shared and constant, so a caller may go on reading it after the
 * cache has moved to another bundle root.
 */
#include "platform/foundation/string_table.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"

namespace platform {

namespace {

constexpr const char* kStringTableLogTag = "StringTable";

// The file's bytes as UTF-8 text: a UTF-8 byte-order mark is dropped,
// UTF-16 with its mark is converted (an odd last byte dropped).
std::string stringsFileText(std::string_view bytes) {
  auto startsWith = [&](std::initializer_list<unsigned char> mark) {
    if (bytes.size() < mark.size()) return false;
    // Both sides are compared as unsigned, since a plain char may be signed and 0xEF would then be
    // negative.
    return std::equal(mark.begin(), mark.end(), bytes.begin(),
                      [](unsigned char m, char b) { return m == static_cast<unsigned char>(b); });
  };
  if (startsWith({0xEF, 0xBB, 0xBF})) return std::string(bytes.substr(3));
  const bool little = startsWith({0xFF, 0xFE});
  if (little || startsWith({0xFE, 0xFF})) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Starts past the two mark bytes. With FF FE 41 00 the first unit is 0x00 << 8 | 0x41, the
    // letter A; after FE FF the same letter is stored as 00 41.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto first = static_cast<unsigned char>(bytes[i]);
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      units += static_cast<char16_t>(little ? (second << 8 | first) : (first << 8 | second));
    }
    return text::fromUtf16(units);
  }
  // Without a mark the bytes pass through unchecked; readQuoted() tests the UTF-8 of each quoted
  // text.
  return std::string(bytes);
}

int stringsHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The cached table with the resource path it was loaded for; a null table means nothing has been
// loaded yet. Both fields are read and written under mainStringTableMutex().
struct MainStringTable {
  std::string root;
  std::shared_ptr<const StringTable> table;
};

Singleton<MainStringTable>& mainStringTable() {
  static Singleton<MainStringTable> instance;
  return instance;
}

// Separate from the singleton's own lock, which covers creating the holder but not later changes
// to its fields.
std::mutex& mainStringTableMutex() {
  static std::mutex m;
  return m;
}

// Does not return null: the empty table that stands for a missing or unreadable file is cached
// too, so the file is not tried, nor the warning logged, at every lookup.
std::shared_ptr<const StringTable> loadMainTable(const Bundle& bundle) {
  auto path = bundle.pathForResource("Localizable", "strings");
  if (!path) return std::make_shared<StringTable>();
  auto table = StringTable::readFile(*path);
  if (!table) {
    ORIN_LOG(Warning, kStringTableLogTag, "unreadable string table: " + *path);
    return std::make_shared<StringTable>();
  }
  if (table->skippedEntries() > 0) {
    ORIN_LOG(Warning, kStringTableLogTag,
             std::to_string(table->skippedEntries()) + " malformed entries left out of " + *path);
  }
  return std::make_shared<StringTable>(std::move(*table));
}

}  // namespace

// Reads entries front to back; every step moves forward, so any input ends.
class StringsParser {
 public:
  // Keeps a view, so the text must outlive the parser; the entries are copies and do not depend on
  // it.
  explicit StringsParser(std::string_view text) : s_(text) {}

  StringTable run() {
    StringTable table;
    for (;;) {
      skipSpace();
      if (at_ >= s_.size()) break;
      // Kept because a failed entry may have moved far ahead, and resuming must land beyond the
      // line where it began.
      const std::size_t start = at_;
      if (auto entry = readEntry()) {
        table.entries_.insert_or_assign(std::move(entry->first), std::move(entry->second));
      } else {
        ++table.skipped_;
        at_ = resumeAfterFault(start, std::min(at_, s_.size()));
      }
    }
    return table;
  }

 private:
  // White space and comments; an unclosed block comment runs to the end.
  void skipSpace() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
        const std::size_t end = s_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? s_.size() : end + 2;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
        const std::size_t end = s_.find('\n', at_ + 2);
        at_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else {
        return;
      }
    }
  }

  // Skips space and comments even when the character then turns out to be missing, so the fault
  // lies at the next real text, possibly on a later line.
  bool expect(char c) {
    skipSpace();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::optional<std::pair<std::string, std::string>> readEntry() {
    auto key = readQuoted();
    if (!key || !expect('=')) return std::nullopt;
    // readQuoted() skips nothing itself; before the key, run() has already done this.
    skipSpace();
    auto value = readQuoted();
    if (!value || !expect(';')) return std::nullopt;
    return std::make_pair(std::move(*key), std::move(*value));
  }

  // A quoted text at the current position; on a fault the position is
  // where it was found.
  std::optional<std::string> readQuoted() {
    if (at_ >= s_.size() || s_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    std::u16string units;  // \u escapes waiting to be joined into characters
    auto flushUnits = [&] {
      if (units.empty()) return;
      out += text::fromUtf16(units);
      units.clear();
    };
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') {
        // Escapes still waiting at the closing quote must be written before the text is checked
        // and returned.
        flushUnits();
        if (!text::isValidUtf8(out)) return std::nullopt;
        return out;
      }
      if (c != '\\') {
        flushUnits();
        out += c;
        continue;
      }
      if (at_ >= s_.size()) break;
      const char e = s_[at_++];
      if (e == 'u' || e == 'U') {
        // at_ does not exceed the size here, so the subtraction cannot wrap.
        if (s_.size() - at_ < 4) return std::nullopt;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
          const int digit = stringsHexDigit(s_[at_]);
          if (digit < 0) return std::nullopt;
          // Each digit shifts the earlier ones by four bits: 00e9 goes 0, 0, 0xE, 0xE9.
          unit = unit << 4 | digit;
          ++at_;
        }
        units += static_cast<char16_t>(unit);
        continue;
      }
      flushUnits();
      switch (e) {
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        // Steps back onto the unknown character, so that the fault is at that character; it may be
        // a newline, and one step further would count as the next line.
        default: --at_; return std::nullopt;
      }
    }
    // The fault is then the end of the text, so reading resumes no earlier than its last line.
    at_ = s_.size();  // no closing quote
    return std::nullopt;
  }

  // The search begins one before `at`, so a position on a newline belongs to the line which that
  // newline ends.
  std::size_t lineStartOf(std::size_t at) const {
    if (at == 0) return 0;
    const std::size_t newline = s_.rfind('\n', at - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
  }

  std::size_t nextLineAfter(std::size_t at) const {
    const std::size_t newline = s_.find('\n', at);
    return newline == std::string_view::npos ? s_.size() : newline + 1;
  }

  // Where reading goes on after an entry that began at `start` and went
  // wrong at `fault`: the line of the fault (an entry that lacks its ";"
  // leaves the next line whole), but always past the entry's first line.
  // Each line is read again at most once, so reading stays linear.
  std::size_t resumeAfterFault(std::size_t start, std::size_t fault) const {
    // In "a" = "1" without its ";", followed by a newline and "b", the fault is the quote of "b"
    // at 10. That line starts at 10 and so does the line after the start, so "b" is read whole. A
    // fault on the first line would give 0, and the maximum moves on.
    return std::max(lineStartOf(fault), nextLineAfter(start));
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

StringTable StringTable::parse(std::string_view bytes) {
  // The converted text is a named local because the parser only views it.
  const std::string text = stringsFileText(bytes);
  return StringsParser(text).run();
}

std::optional<StringTable> StringTable::readFile(const std::string& path) {
  // Qualified, since the plain name would find this member function.
  auto bytes = platform::readFile(path);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

std::shared_ptr<const StringTable> StringTable::main() {
  auto bundle = Bundle::main();
  // Held while the file is read: threads asking at the same time wait and then share one table.
  std::lock_guard lock(mainStringTableMutex());
  auto cache = mainStringTable().get([] { return std::make_shared<MainStringTable>(); });
  if (!cache->table || cache->root != bundle->resourcePath()) {
    // The table goes first: if loading throws, the old table still stands beside its own root, and
    // the next call tries again.
    cache->table = loadMainTable(*bundle);
    cache->root = bundle->resourcePath();
  }
  return cache->table;
}

// The pointer reaches into the map, so it is good only while the table lives. The map's
// transparent comparison lets a view be looked up without building a string.
const std::string* StringTable::find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string localizedString(std::string_view key) {
  // Holding the table keeps the found text alive until it is copied into the result.
  auto table = StringTable::main();
  if (const std::string* text = table->find(key)) return *text;
  return std::string(key);
}

}  // namespace platform
