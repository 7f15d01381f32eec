/*
 * Checks how a GoodsSelection tells goods apart and sums them: the whole record is the key, and
 * entries keep the order in which they were added.
 */
#include "shop/goods_record.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

TEST(GoodsSelectionTest, GoodsAreTheSameWhenAllTheirFieldsAreEqual) {
  const Value cup = {{"id", "1"}, {"commodityname", "水杯"}, {"commodityprice", "1000"}};
  const Value reordered = {{"commodityprice", "1000"}, {"id", "1"}, {"commodityname", "水杯"}};
  const Value otherPrice = {{"id", "1"}, {"commodityname", "水杯"}, {"commodityprice", "900"}};
  const Value extraField = {
      {"id", "1"}, {"commodityname", "水杯"}, {"commodityprice", "1000"}, {"x", ""}};
  GoodsSelection selection;
  selection.setQuantity(cup, "1");
  // The order of members does not count, so this replaces the cup's quantity: it becomes 2, not 3,
  // and no entry is added.
  selection.setQuantity(reordered, "2");
  EXPECT_EQ(selection.size(), 1u);
  EXPECT_EQ(selection.quantityOf(cup), "2");
  selection.setQuantity(otherPrice, "1");
  selection.setQuantity(extraField, "1");
  ASSERT_EQ(selection.size(), 3u);
  EXPECT_EQ(selection.entries()[1].first, otherPrice) << "new goods go to the end";
  EXPECT_EQ(selection.itemCount(), 4);
  EXPECT_EQ(selection.amount(), 2 * 1000 + 900 + 1000);
  selection.removeAt(0);
  EXPECT_FALSE(selection.quantityOf(cup));
}

TEST(GoodsSelectionTest, AmountsAreSummedIn64Bits) {
  GoodsSelection selection;
  selection.setQuantity({{"id", "1"}, {"commodityprice", "2000000"}}, "2000");
  // 2000000 × 2000 is 4000000000, above the signed 32-bit limit of 2147483647.
  EXPECT_EQ(selection.amount(), 4000000000);
  EXPECT_EQ(yuanText(selection.amount()), "￥40000000.00元");
}

}  // namespace
