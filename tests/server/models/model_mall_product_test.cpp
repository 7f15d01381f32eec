/*
 * Fills a product from a dictionary whose keys equal the field names and checks the fields one by
 * one.
 */
#include "server/models/model_mall_product.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"

namespace {

TEST(ModelMallProductTest, FieldsOfTheSameNames) {
  ModelMallProduct p = ModelMallProduct::productWithDictionary(
      {{"barCode", "6901234567890"}, {"productName", "龙井茶"}, {"sellPrice", 12800},
       {"provider", "杭州茶庄"}, {"costPrice", "9800"}, {"productImage", "http://img/1.png"}});
  EXPECT_EQ(p.barCode, "6901234567890");
  EXPECT_EQ(p.productName, "龙井茶");
  // The price came as the number 12800 and is held as text; the absent productIntro below becomes
  // an empty text.
  EXPECT_EQ(p.sellPrice, "12800");
  EXPECT_EQ(p.provider, "杭州茶庄");
  EXPECT_EQ(p.costPrice, "9800");
  EXPECT_EQ(p.productImage, "http://img/1.png");
  EXPECT_EQ(p.productIntro, "");
}

}  // namespace
