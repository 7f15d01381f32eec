// The bank cards of one kind (`bindType` "01" withdrawal, "02" transfer
// payee, "04" credit card) bound to the signed-in user, oldest first, as
// JSON data: `resultBean` [{cardIdx, name, bankName, bankId, accountNo ...}].
// `cardIdx` asks from that position of the list on, `cardNum` for how many;
// `numOfCard` counts all the user's cards of the kind. The number is the
// one the user bound, opened from the state only for him (the application
// shows it masked and sends it back to change the card or repay it).
#include "tools/payserver/actions/service_records.h"

namespace payserver {

Answer getBankCardList2(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  const std::string bindType = c.field("bindType");
  if (bindType != "01" && bindType != "02" && bindType != "04")
    return c.answer(codes::kBadField, "绑卡类型错误");
  auto first = readRecordNumber(c.field("cardIdx"));
  auto count = readRecordNumber(c.field("cardNum"));
  if (!first || !count || *count == 0) return c.answer(codes::kBadField, "查询范围错误");
  platform::Value cards = platform::Value::array();
  auto bound = c.model.records().serviceRecords(records::kBankCard, c.user->mobileNo, bindType);
  for (std::size_t i = static_cast<std::size_t>(*first);
       i < bound.size() && cards.size() < static_cast<std::size_t>(*count); ++i) {
    cards.push_back(bankCardOnWire(bound[i]));
  }
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"numOfCard", std::to_string(bound.size())}};
  a.jsonData = platform::Value{{"resultBean", cards}}.dump();
  return a;
}

}  // namespace payserver
