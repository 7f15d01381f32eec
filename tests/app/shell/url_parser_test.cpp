/*
 * Checks how a URL's query is cut into parts and how a value is found by name, using tables of
 * inputs and expected results.
 */
#include "app/shell/url_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The first question mark opens the query; a later one is kept inside a part but dropped at its
// front, and empty parts vanish.
TEST(URLParserTest, SplitsTheQueryIntoParts) {
  struct Case {
    const char* url;
    std::vector<std::string> parts;
  } cases[] = {
      {"orinpaysdk://h/pay?a=1&&b=2", {"a=1", "b=2"}},
      {"orinpaysdk://h/pay?a=", {"a="}},
      {"orinpaysdk://h/pay?&?a=1&", {"a=1"}},
      {"orinpaysdk://h/pay?a=1?b=2&c", {"a=1?b=2", "c"}},
      {"orinpaysdk://h/pay?", {}},
      {"orinpaysdk://h/pay", {}},
      {"?x=1", {"x=1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(URLParser(c.url).variables(), c.parts) << c.url;
}

TEST(URLParserTest, LooksValuesUpByTheirWholeName) {
  // One parser serves all the lookups. In b==3 the name ends at the first equals sign, leaving =3.
  URLParser parser("app://h/pay?product_id_x=5&a=&product_id=P1&total_fee=12.50&product_id=P2&b==3");
  struct Case {
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"product_id", "P1"},  // not product_id_x; the first occurrence counts
      {"total_fee", "12.50"},
      {"a", std::nullopt},  // an empty value counts as absent
      {"b", "=3"},
      {"product", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parser.valueForVariable(c.name), c.value) << c.name;
}

}  // namespace
