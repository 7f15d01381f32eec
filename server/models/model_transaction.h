// One transaction record of the user, built from an answer dictionary
// whose values carry their text after a "|" ("code|text"). Nothing in the
// application creates one yet.
#pragma once

#include <string>

#include "platform/foundation/value.h"

class ModelTransaction {
 public:
  // totalMoney, money, handlerFee, date, apply, account and transNo from
  // amount, bizAmount, fee, localDate, transName, status and payType: each
  // the part of the value after its first "|", or the empty text when it
  // has none. `data` keeps the dictionary; `orderNo` stays empty.
  static ModelTransaction transactionWithString(const platform::Value& dictionary);

  std::string totalMoney;
  std::string money;
  std::string handlerFee;
  std::string date;
  std::string apply;
  std::string account;
  std::string transNo;
  std::string orderNo;
  platform::Value data;
};
