#include "app/widgets/ns_string_http_params.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"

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
  const std::string invalidUtf8 = std::string("{\"a\":\"") + '\xFF' + "\"}";
  const std::string cases[] = {"", "not json", "[1,2]", "\"text\"", "12", "{\"a\":", invalidUtf8};
  for (const auto& c : cases) EXPECT_FALSE(dictionaryToJson(c)) << c;
}

}  // namespace
