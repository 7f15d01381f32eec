/*
 * Copies the named fields of a dictionary into a product record, keeping both prices as text, so a
 * caller that calculates with them has to convert them first.
 */
#include "server/models/model_mall_product.h"

#include "platform/foundation/value.h"

ModelMallProduct ModelMallProduct::productWithDictionary(const platform::Value& dictionary) {
  ModelMallProduct p;
  p.barCode = platform::stringOf(dictionary, "barCode");
  p.productName = platform::stringOf(dictionary, "productName");
  p.sellPrice = platform::stringOf(dictionary, "sellPrice");
  p.provider = platform::stringOf(dictionary, "provider");
  p.costPrice = platform::stringOf(dictionary, "costPrice");
  p.productImage = platform::stringOf(dictionary, "productImage");
  p.productIntro = platform::stringOf(dictionary, "productIntro");
  return p;
}
