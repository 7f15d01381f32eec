// Wire fields joined for the server, and values that would shift them.
#include "server/models/wire_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(WireFieldsTest, JoinsWithTheSeparatorAndNoneAtTheEnd) {
  EXPECT_EQ(joinWireFields({"张三", "310100", "03", "102290000", ""}, ","), "张三,310100,03,102290000,");
  EXPECT_EQ(joinWireFields({"a"}, "^"), "a");
  EXPECT_EQ(joinWireFields({}, "|"), "");
  EXPECT_EQ(joinWireFields({"", ""}, "|"), "|");
}

TEST(WireFieldsTest, RefusesAValueHoldingTheSeparatorOrAReservedCharacter) {
  EXPECT_EQ(joinWireFields({"张,三", "310100"}, ","), std::nullopt);
  EXPECT_EQ(joinWireFields({"G1|2"}, "|", "^"), std::nullopt);
  EXPECT_EQ(joinWireFields({"王^五"}, "|", "^"), std::nullopt);
  // Another text's separator is an ordinary character here.
  EXPECT_EQ(joinWireFields({"a,b", "c"}, "|", "^"), "a,b|c");
}

}  // namespace
