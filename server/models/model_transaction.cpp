/*
 * Turns an answer dictionary into a transaction record by cutting the "code|text" values down to
 * their text.
 */
#include "server/models/model_transaction.h"

namespace {

// The value's text after its first "|"; empty without one.
std::string afterBar(const platform::Value& dictionary, std::string_view key) {
  std::string text = platform::stringOf(dictionary, key);
  std::size_t bar = text.find('|');
  // Later bars stay in the text: "00|a|b" gives "a|b", while "00|" gives an empty text, just like
  // a value with no bar.
  return bar == std::string::npos ? std::string() : text.substr(bar + 1);
}

}  // namespace

ModelTransaction ModelTransaction::transactionWithString(const platform::Value& dictionary) {
  ModelTransaction t;
  t.totalMoney = afterBar(dictionary, "amount");
  t.money = afterBar(dictionary, "bizAmount");
  t.handlerFee = afterBar(dictionary, "fee");
  t.date = afterBar(dictionary, "localDate");
  t.apply = afterBar(dictionary, "transName");
  t.account = afterBar(dictionary, "status");
  t.transNo = afterBar(dictionary, "payType");
  t.data = dictionary;
  return t;
}
