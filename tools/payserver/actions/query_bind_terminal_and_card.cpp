// The card readers bound to the signed-in user and, under each, the bank
// cards bound to it, as JSON data: `resultBean` [{terminalId, bindCards:
// [{bankId, cardNo}]}]. Card numbers leave the server masked.
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace {

// The first six and the last four digits; the rest as "*". Numbers too
// short to keep anything hidden are masked whole.
std::string maskedCardNo(const std::string& cardNo) {
  if (cardNo.size() <= 10) return std::string(cardNo.size(), '*');
  return cardNo.substr(0, 6) + std::string(cardNo.size() - 10, '*') +
         cardNo.substr(cardNo.size() - 4);
}

}  // namespace

Answer queryBindTerminalAndCard(ActionContext& c) {
  platform::Value readers = platform::Value::array();
  for (const auto& stored : c.model.readers().boundReaders(c.user->mobileNo)) {
    platform::Value cards = platform::Value::array();
    if (const auto* bound = platform::member(stored, "bindCards")) {
      for (const auto& card : *bound) {
        cards.push_back({{"bankId", platform::stringOf(card, "bankId")},
                         {"cardNo", maskedCardNo(platform::stringOf(card, "cardNo"))}});
      }
    }
    readers.push_back({{"terminalId", platform::stringOf(stored, "terminalId")}, {"bindCards", cards}});
  }
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean", readers}}.dump();
  return a;
}

}  // namespace payserver
