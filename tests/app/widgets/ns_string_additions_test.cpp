#include "app/widgets/ns_string_additions.h"

#include <gtest/gtest.h>

#include "app/widgets/ns_string_valide.h"

namespace {

TEST(NSStringAdditionsTest, OnlyHorizontalWhiteSpaceIsBlank) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"", true},    {" ", true},      {"\t \t", true}, {"\u3000\u00A0", true},
      {"\n", false}, {" \r\n", false}, {"a", false},    {"  x ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isEmptyOrWhitespace(c.text), c.expected) << c.text;
}

TEST(NSStringAdditionsTest, LineBreaksAreContentHereButEmptyForIsEmpty) {
  EXPECT_FALSE(isEmptyOrWhitespace("\n\n"));
  EXPECT_TRUE(isEmpty("\n\n"));
}

}  // namespace
