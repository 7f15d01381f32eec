/*
 * Checks three readers: JSON objects, parameter texts, and the bundled table that strips tone
 * marks from pinyin. The first two need no environment. The table tests run on the app fixture
 * because the table is looked up in the main bundle, which one of them points at a directory of
 * its own.
 */
#include "app/widgets/ns_string_http_params.h"

#include <gtest/gtest.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace {

TEST(HTTPParamsTest, ReadsJsonObjects) {
  auto dict = dictionaryToJson(R"({"respCode":"0000","list":[1,2],"name":"北京"})");
  ASSERT_TRUE(dict);
  EXPECT_EQ(platform::stringOf(*dict, "respCode"), "0000");
  EXPECT_EQ((*dict)["list"].size(), 2u);
  EXPECT_EQ(platform::stringOf(*dict, "name"), "北京");

  auto empty = dictionaryToJson("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(HTTPParamsTest, AnythingElseGivesNothing) {
  // The byte 0xFF cannot occur in UTF-8, so this is well-formed JSON around an unreadable text.
  const std::string invalidUtf8 = std::string("{\"a\":\"") + '\xFF' + "\"}";
  const std::string cases[] = {"", "not json", "[1,2]", "\"text\"", "12", "{\"a\":", invalidUtf8};
  for (const auto& c : cases) EXPECT_FALSE(dictionaryToJson(c)) << c;
}

TEST(HTTPParamsTest, ParameterTextsAsWritten) {
  // Values are not percent-decoded here: "x%20y" stays as it is, whereas
  // queryDictionaryUsingEncoding decodes. A name without = gets an empty text and a repeated name
  // keeps its last value.
  EXPECT_EQ(parse_dictionary("a=1&b=x%20y&c=&d&&a=2&e=f=g"),
            (platform::Value{{"a", "2"}, {"b", "x%20y"}, {"c", ""}, {"d", ""}, {"e", "f=g"}}));
  EXPECT_EQ(parse_dictionary(""), platform::Value::object());
}

class PinyinTableTest : public OrinTest {};

TEST_F(PinyinTableTest, TheShippedTableTakesTheToneMarksOff) {
  const platform::Value table = getDict();
  EXPECT_EQ(platform::stringOf(table, "ǎ"), "a");
  // ü is written v, as on a pinyin keyboard, so "nǚ" becomes "nv".
  EXPECT_EQ(platform::stringOf(table, "ǜ"), "v");
  EXPECT_EQ(platform::stringOf(table, "Ō"), "O");

  struct Case {
    const char* text;
    const char* plain;
  } cases[] = {
      {"běijīng", "beijing"}, {"lǜsè", "lvse"},   {"nǚ", "nv"},
      {"Ōuzhōu", "Ouzhou"},   {"北京 bj", "北京 bj"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pinyin_yuanyin(c.text), c.plain) << c.text;
}

TEST_F(PinyinTableTest, AnEditionWithoutTheTableChangesNothing) {
  const std::string root = platform::pathJoin(env.dataRoot(), "bundle");
  ASSERT_TRUE(platform::createDirectories(root));
  // The root has to move before getDict is called, and it starts without a dict.txt, so the lookup
  // finds no table.
  platform::Bundle::setMainBundleRoot(root);
  EXPECT_EQ(getDict(), platform::Value::object());
  EXPECT_EQ(pinyin_yuanyin("lǜsè"), "lǜsè");

  ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(root, "dict.txt"),
                                            "é=e\nno separator\n=x\n  ü=v  \n"));
  // The file was written after the first lookup, so a missing table is not remembered. Blanks
  // around a line are trimmed, and lines without = or without a name before it are skipped.
  EXPECT_EQ(getDict(), (platform::Value{{"é", "e"}, {"ü", "v"}}));
}

}  // namespace
