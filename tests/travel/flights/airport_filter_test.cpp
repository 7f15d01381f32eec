// The airport search: a text finds the airports whose English name, code
// or Chinese name begins with it (case and diacritics ignored, "*" and "?"
// as wildcards, everything else literal), each airport once, in order of
// the English names.
#include "travel/flights/airport_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Value;

Value airport(const char* name, const char* code, const char* english) {
  return {{"APNAME", name}, {"APCODE", code}, {"APENAME", english}};
}

// Listed out of English-name order on purpose.
Value airportList() {
  return Value::array(
      {airport("上海虹桥", "SHA", "Shanghai Hongqiao"),
       airport("北京首都", "PEK", "Beijing Capital"), airport("北京大兴", "PKX", "Beijing Daxing"),
       airport("珀斯", "PER", "Perth"), airport("大连周水子", "DLC", "Dalian Zhoushuizi"),
       airport("苏黎世", "ZRH", "Zürich"), airport("蒙特利尔", "YUL", "Montréal"),
       airport("北京首都", "PEK", "Beijing Capital"), airport("奥黑尔", "ORD", "O'Hare Chicago")});
}

// The codes the text finds, in display order.
std::vector<std::string> codesFound(const AirportFilter& filter, const std::string& text) {
  std::vector<std::string> codes;
  for (std::size_t at : filter.sortedByEnglishName(filter.find(text)))
    codes.push_back(platform::stringOf(filter.record(at), "APCODE"));
  return codes;
}

using Codes = std::vector<std::string>;

TEST(AirportFilterTest, TheBeginningOfACodeOrNameFindsEachAirportOnceByEnglishName) {
  const AirportFilter filter(airportList());
  const struct {
    const char* text;
    Codes codes;
  } cases[] = {
      {"pe", {"PEK", "PER"}},    // a code (PEK) and an English name (Perth)
      {"PEK", {"PEK"}},          // once, though two equal records hold it
      {"bei", {"PEK", "PKX"}},   // English names, either case
      {"北京", {"PEK", "PKX"}},  // Chinese names
      {"北京大", {"PKX"}},
      {"sh", {"SHA"}},
      {"d", {"DLC"}},   // "Beijing Daxing" holds a D, but not at its start
      {"Capital", {}},  // inside a name: nothing
      {"首都", {}},
      {"zuri", {"ZRH"}},  // diacritics ignored both ways
      {"MONTRÉ", {"YUL"}},
      {"b*g d", {"PKX"}},  // "*" any run
      {"?ek", {"PEK"}},    // "?" any one character
      {"*ijing", {"PEK", "PKX"}},
      {"o'h", {"ORD"}},  // a quote is a quote
      {"o\\'", {}},      // a backslash is a backslash
      {"%", {}},
      {"x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(codesFound(filter, c.text), c.codes) << c.text;
}

TEST(AirportFilterTest, TheEmptyTextListsEveryRecordEvenTwinsAndStarsListEachOnce) {
  const AirportFilter filter(airportList());
  const Codes all = {"PEK", "PEK", "PKX", "DLC", "YUL", "ORD", "PER", "SHA", "ZRH"};
  EXPECT_EQ(codesFound(filter, ""), all);
  EXPECT_EQ(codesFound(filter, "*"),
            (Codes{"PEK", "PKX", "DLC", "YUL", "ORD", "PER", "SHA", "ZRH"}));
  EXPECT_EQ(AirportFilter(Value::object()).size(), 0u) << "a list that is not one has no airport";
}

TEST(AirportFilterTest, PatternsMatchTheBeginningOfFoldedText) {
  const struct {
    const char32_t* value;
    const char32_t* pattern;
    bool begins;
  } cases[] = {
      {U"beijing", U"", true},
      {U"beijing", U"bei", true},
      {U"bei", U"beijing", false},
      {U"beijing", U"*", true},
      {U"", U"*", true},
      {U"", U"?", false},
      {U"beijing", U"b*j", true},
      {U"beijing", U"b*x", false},
      {U"beijing", U"*g", true},
      {U"beijing", U"?e?j", true},
      {U"beijing", U"**i*n", true},
      {U"ab", U"a*b*c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AirportFilter::beginsWithPattern(c.value, c.pattern), c.begins)
        << "case " << (&c - cases);
  }
}

}  // namespace
