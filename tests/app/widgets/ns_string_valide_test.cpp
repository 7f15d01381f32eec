/*
 * Checks the input validators for mobile numbers, e-mail addresses, empty texts, free patterns and
 * identity numbers. They judge the form of a text only. Watch what each one matches: the e-mail
 * test searches inside the text, whereas the others must fit from the first character to the last.
 */
#include "app/widgets/ns_string_valide.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"

namespace {

// A number is exactly 11 digits without blanks or country code, and its first three decide: 176,
// 177 and 178 pass, while 175 and 179 do not.
TEST(NSStringValideTest, MobileNumbers) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"13012345678", true},    {"13912345678", true},
      {"13491234567", true},    {"14712345678", true},
      {"15012345678", true},    {"15312345678", true},
      {"15512345678", true},    {"15912345678", true},
      {"17612345678", true},    {"17712345678", true},
      {"17812345678", true},    {"18012345678", true},
      {"18912345678", true},    {"17012345678", false},
      {"17512345678", false},   {"17912345678", false},
      {"15412345678", false},   {"16612345678", false},
      {"19912345678", false},   {"14612345678", false},
      {"138 1234 5678", false}, {"+8613812345678", false},
      {"8613812345678", false}, {"1381234567", false},
      {"138123456789", false},  {"", false},
      {"1381234567a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPhoneNumberString(c.text), c.expected) << c.text;
}

TEST(NSStringValideTest, EmailAddressesAnywhereInTheText) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"abc@example.com", true},
      {"请发到 zhang.san+pay@mail.example.cn 谢谢", true},
      {"ABC@EXAMPLE.COM", true},
      {"a_b%c-d@sub-domain.example.museum", true},
      {"abc@", false},
      {"@example.com", false},
      {"abc@example", false},
      {"abc@example.c", false},
      {"no address here", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isEmailString(c.text), c.expected) << c.text;
}

TEST(NSStringValideTest, EmptyMeansBlanksAndLineBreaksOnly) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"", true},       {"   ", true}, {"\n\n", true},   {" \t\r\n ", true},
      {"\u3000", true}, {"a", false},  {"  a  ", false}, {"\n0\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isEmpty(c.text), c.expected) << c.text;
    // The same text goes through each accepted argument type, so that the overloads cannot drift
    // apart.
    EXPECT_EQ(isEmpty(std::string(c.text)), c.expected) << c.text;
    EXPECT_EQ(isEmpty(platform::Value(c.text)), c.expected) << c.text;
  }
  // Anything that is not a text is empty.
  EXPECT_TRUE(isEmpty(platform::Value()));
  // A number counts as empty even when it is not zero, so a numeric field must be turned into text
  // before it is asked about.
  EXPECT_TRUE(isEmpty(platform::Value(12)));
  EXPECT_TRUE(isEmpty(platform::Value::array({"a"})));
}

TEST(NSStringValideTest, WholeTextPatterns) {
  EXPECT_TRUE(isVaildString("abc", "[a-c]+"));
  EXPECT_FALSE(isVaildString("abcd", "[a-c]+"));
  EXPECT_FALSE(isVaildString("xabc", "[a-c]+"));
  // A pattern that does not compile gives false instead of an error.
  EXPECT_FALSE(isVaildString("abc", "("));  // not a valid pattern
}

TEST(NSStringValideTest, IdentityNumbers) {
  struct Case {
    const char* text;
    // card18 also takes the 15-digit form, card takes 18 characters only and a small x as well,
    // and card15 takes 15 digits only.
    bool card18, card, card15;
  } cases[] = {
      {"110105194912310029", true, true, false},
      {"11010519491231002X", true, true, false},
      {"11010519491231002x", false, true, false},  // upper-cased before the check
      {"110105491231002", true, false, true},      // 15 digits: only the patterns take them
      {"11010549123100X", false, false, false},
      {"1101054912310021", false, false, false},
      {"1101051949123100X2", false, false, false},
      {"X10105194912310029", false, false, false},
      {"1101051949123100291", false, false, false},
      {"11010519491231002", false, false, false},
      {"", false, false, false},
  };
  // The first two numbers share their first 17 digits and differ in the last character, yet both
  // pass: the last character is not worked out from the others.
  for (const auto& c : cases) {
    EXPECT_EQ(isIDCardNumber18(c.text), c.card18) << c.text;
    EXPECT_EQ(isIDCardNumber(c.text), c.card) << c.text;
    EXPECT_EQ(isIDCardNumber15(c.text), c.card15) << c.text;
  }
}

}  // namespace
