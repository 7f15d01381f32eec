/*
 * Pins down what callers of the regular expression wrapper may rely on: a bad pattern gives an
 * empty optional at compile time, and a compiled one can match a whole text, search in it, list
 * its matches or replace them. Text goes in and comes out as UTF-8, while locations and lengths
 * are counted in UTF-16 units. A compiled regex is a value that can be copied and moved, and
 * several threads may share one.
 */
#include "platform/foundation/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using platform::Regex;

namespace {

TEST(RegexTest, InvalidPatternGivesNothing) {
  EXPECT_FALSE(Regex::compile("(abc").has_value());
  EXPECT_FALSE(Regex::compile("[a-").has_value());
  EXPECT_FALSE(Regex::compile("*x").has_value());
  // Pattern and text are the same string here, so a fallback to plain comparison would show up as
  // a match.
  EXPECT_FALSE(platform::regexMatches("(abc", "(abc"));
  EXPECT_TRUE(Regex::compile("").has_value());
}

TEST(RegexTest, WholeTextMatches) {
  struct Case {
    std::string pattern, text;
    bool matches;
  };
  const Case cases[] = {
      {"^1[3-9]\\d{9}$", "13800138000", true},
      {"1[3-9]\\d{9}", "13800138000", true},
      {"1[3-9]\\d{9}", "138001380001", false},  // whole text, not a part
      {"1[3-9]\\d{9}", "x13800138000", false},
      {"[0-9]{6}", "123456", true},
      {"[0-9]{6}", "12345", false},
      {"[\\u4e00-\\u9fa5]{2,}", "张三", true},
      {"[\\u4e00-\\u9fa5]{2,}", "张", false},
      {"\\d+(\\.\\d{1,2})?", "12.50", true},
      {"\\d+(\\.\\d{1,2})?", "12.505", false},
      {"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", "a.b@pay.cn", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::regexMatches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(RegexTest, CaseInsensitive) {
  const auto sensitive = Regex::compile("abc");
  const auto insensitive = Regex::compile("abc", true);
  ASSERT_TRUE(sensitive && insensitive);
  EXPECT_FALSE(sensitive->matchesWhole("ABC"));
  EXPECT_TRUE(insensitive->matchesWhole("ABC"));
  EXPECT_TRUE(insensitive->find("xxAbCxx"));
  EXPECT_FALSE(sensitive->find("xxAbCxx"));
}

TEST(RegexTest, MatchLocationsInUtf16Units) {
  const auto regex = Regex::compile("(\\d+)(元)?");
  ASSERT_TRUE(regex);
  // "𝄞" is two UTF-16 units, "中" one.
  const auto match = regex->firstMatch("中\xF0\x9D\x84\x9E" "价格12元 and 7");
  ASSERT_TRUE(match);
  // Units before the match: one for 中, two for the character outside the basic plane and two for
  // 价格, so 1 + 2 + 2 = 5. In UTF-8 bytes it would be 13.
  EXPECT_EQ(match->location, 5u);
  EXPECT_EQ(match->length, 3u);
  // Group 0 is the whole match, followed by the two groups of the pattern.
  ASSERT_EQ(match->groups.size(), 3u);
  EXPECT_EQ(match->groups[0], "12元");
  EXPECT_EQ(match->groups[1], "12");
  EXPECT_EQ(match->groups[2], "元");

  const auto all = regex->allMatches("中\xF0\x9D\x84\x9E" "价格12元 and 7");
  ASSERT_EQ(all.size(), 2u);
  // The first match covers units 5 to 7 and " and " takes 8 to 12, which puts the 7 at 13.
  EXPECT_EQ(all[1].location, 13u);
  EXPECT_EQ(all[1].length, 1u);
  EXPECT_EQ(all[1].groups[1], "7");
  // A group that took no part still has its slot, as nullopt rather than an empty string, so group
  // numbers stay fixed.
  EXPECT_EQ(all[1].groups[2], std::nullopt);  // group that took no part
}

TEST(RegexTest, NoMatch) {
  const auto regex = Regex::compile("\\d");
  ASSERT_TRUE(regex);
  EXPECT_FALSE(regex->firstMatch("abc"));
  EXPECT_TRUE(regex->allMatches("abc").empty());
  EXPECT_FALSE(regex->find(""));
}

TEST(RegexTest, EmptyMatchesDoNotLoop) {
  const auto regex = Regex::compile("x*");
  ASSERT_TRUE(regex);
  const auto all = regex->allMatches("ab");
  // One empty match at each of 0, 1 and 2, the last at the end of the text. The search has to step
  // on after an empty match or it would stay at 0.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].location, 2u);
  EXPECT_EQ(all[2].length, 0u);
}

TEST(RegexTest, ReplaceAllWithGroups) {
  struct Case {
    std::string pattern, text, replacement, expected;
  };
  // In a replacement, $1 and $2 stand for groups, and a backslash makes the dollar sign literal,
  // as the last case shows.
  const Case cases[] = {
      {"(\\d{3})\\d{4}(\\d{4})", "13800138000", "$1****$2", "138****8000"},
      {"\\s+", " a  b\tc ", "", "abc"},
      {"[^0-9]", "12-34 56", "", "123456"},
      {"(\\w+)@(\\w+)", "me@host you@there", "$2:$1", "host:me there:you"},
      {"z", "abc", "Z", "abc"},
      {"\\d", "a1", "\\$", "a$"},
  };
  for (const auto& c : cases) {
    const auto regex = Regex::compile(c.pattern);
    ASSERT_TRUE(regex) << c.pattern;
    EXPECT_EQ(regex->replaceAll(c.text, c.replacement), c.expected) << c.pattern;
  }
}

TEST(RegexTest, CopiesAndMovesKeepThePattern) {
  auto original = Regex::compile("a+b");
  ASSERT_TRUE(original);
  Regex copy = *original;
  Regex moved = std::move(*original);
  EXPECT_TRUE(copy.matchesWhole("aaab"));
  EXPECT_TRUE(moved.matchesWhole("ab"));
  // Giving the copy a new pattern must leave the moved one with "a+b", so the two may not share
  // state that assignment changes.
  copy = Regex::compile("c").value();
  EXPECT_TRUE(copy.matchesWhole("c"));
  EXPECT_FALSE(copy.matchesWhole("ab"));
  EXPECT_TRUE(moved.matchesWhole("ab"));
}

TEST(RegexTest, OneRegexUsedFromSeveralThreads) {
  const auto regex = Regex::compile("(\\d+)-(\\d+)");
  ASSERT_TRUE(regex);
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string text = std::to_string(t) + "-" + std::to_string(i);
        const auto match = regex->firstMatch(text);
        if (match && match->groups[2] == std::to_string(i)) ++good[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 200);
}

}  // namespace
