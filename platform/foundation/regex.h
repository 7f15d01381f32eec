// Regular expressions in ICU syntax.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Regex {
 public:
  struct Match {
    std::size_t location;  // UTF-16 units, as the platform reports ranges
    std::size_t length;
    std::vector<std::optional<std::string>> groups;  // group 0 is the whole match
  };

  // Nothing when the pattern is not valid ICU syntax.
  static std::optional<Regex> compile(std::string_view pattern, bool caseInsensitive = false);

  Regex(const Regex&);
  Regex& operator=(const Regex&);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // The whole text matches (the platform's MATCHES predicate).
  bool matchesWhole(std::string_view text) const;
  // Some part of the text matches.
  bool find(std::string_view text) const;
  std::optional<Match> firstMatch(std::string_view text) const;
  std::vector<Match> allMatches(std::string_view text) const;
  // Replaces every match; "$1" in the template names a group.
  std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whole-text match of `pattern`; an invalid pattern matches nothing.
bool regexMatches(std::string_view pattern, std::string_view text);

}  // namespace platform
