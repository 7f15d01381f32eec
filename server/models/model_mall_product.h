// One product of a micro-shop, as the shop's answers describe it. Nothing
// in the application creates one yet.
#pragma once

#include <string>

#include "platform/foundation/value_fwd.h"

class ModelMallProduct {
 public:
  // The fields of the same names from the dictionary (as text; empty when
  // missing).
  static ModelMallProduct productWithDictionary(const platform::Value& dictionary);

  std::string barCode;
  std::string productName;
  std::string sellPrice;
  std::string provider;
  std::string costPrice;
  std::string productImage;
  std::string productIntro;
};
