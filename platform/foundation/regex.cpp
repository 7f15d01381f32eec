/*
 * Matches and rewrites UTF-8 text with ICU. compile puts a pattern into an Impl; each query then
 * converts its text to UTF-16, runs a matcher of its own over it and converts the strings it
 * returns back. ICU failures come out as no match or as the text unchanged, and so does a Regex
 * whose Impl was moved away.
 */
#include "platform/foundation/regex.h"

#include <unicode/regex.h>
#include "platform/foundation/icu_text.h"

namespace platform {

using detail::toUnicode;
using detail::toUtf8;

namespace {

}  // namespace

// The compiled pattern is immutable and shared by every matcher made from
// it; each call makes its own matcher, so one Regex may be used from
// several threads at once.
struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;

  // The matcher keeps a reference to `text`, which must outlive it.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const {
    // ICU calls do nothing when handed a status that already holds a failure, so each status
    // starts at zero.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    return m;
  }

  // Reads the match the matcher stands on, so find() must have just succeeded. For "b" in "éb" the
  // location is 1, though its UTF-8 byte offset is 2.
  static Match matchOf(icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    Match match{};
    const int32_t start = m.start(status);
    const int32_t end = m.end(status);
    match.location = static_cast<std::size_t>(start);
    match.length = static_cast<std::size_t>(end - start);
    const int32_t groups = m.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups) + 1);
    for (int32_t g = 0; g <= groups; ++g) {
      status = U_ZERO_ERROR;
      // A group that took no part starts at -1: "(a)|(b)" on "a" gives "a", "a", nullopt. The
      // placeholder keeps index and group number equal, and differs from a group that matched "".
      if (m.start(g, status) < 0 || U_FAILURE(status)) {
        match.groups.emplace_back(std::nullopt);
        continue;
      }
      match.groups.emplace_back(toUtf8(m.group(g, status)));
    }
    return match;
  }
};

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::optional<Regex> Regex::compile(std::string_view pattern, bool caseInsensitive) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      toUnicode(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
  if (U_FAILURE(status) || !compiled) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->pattern = std::move(compiled);
  return Regex(std::move(impl));
}

Regex::Regex(const Regex& other) {
  if (other.impl_) {
    impl_ = std::make_unique<Impl>();
    // The clone gives each Regex a pattern of its own, so either may be destroyed first.
    impl_->pattern.reset(other.impl_->pattern->clone());
  }
}

Regex& Regex::operator=(const Regex& other) {
  if (this != &other) {
    // Copying first leaves this object unchanged if an allocation throws.
    Regex copy(other);
    impl_ = std::move(copy.impl_);
  }
  return *this;
}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

bool Regex::matchesWhole(std::string_view text) const {
  if (!impl_) return false;
  const icu::UnicodeString u = toUnicode(text);
  auto m = impl_->matcher(u);
  if (!m) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool matched = m->matches(status);
  return U_SUCCESS(status) && matched;
}

bool Regex::find(std::string_view text) const { return firstMatch(text).has_value(); }

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
  if (!impl_) return std::nullopt;
  const icu::UnicodeString u = toUnicode(text);
  auto m = impl_->matcher(u);
  if (!m || !m->find()) return std::nullopt;
  return Impl::matchOf(*m);
}

// Matches do not overlap: "aa" in "aaaa" is found at 0 and 2.
std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
  std::vector<Match> matches;
  if (!impl_) return matches;
  const icu::UnicodeString u = toUnicode(text);
  auto m = impl_->matcher(u);
  if (!m) return matches;
  while (m->find()) matches.push_back(Impl::matchOf(*m));
  return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
  if (!impl_) return std::string(text);
  const icu::UnicodeString u = toUnicode(text);
  auto m = impl_->matcher(u);
  if (!m) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString replaced = m->replaceAll(toUnicode(replacementTemplate), status);
  // A template naming a group the pattern lacks fails here, and nothing is replaced.
  if (U_FAILURE(status)) return std::string(text);
  return toUtf8(replaced);
}

bool regexMatches(std::string_view pattern, std::string_view text) {
  // Compiles on every call; for repeated matching, keep a Regex.
  const auto regex = Regex::compile(pattern);
  return regex && regex->matchesWhole(text);
}

}  // namespace platform
