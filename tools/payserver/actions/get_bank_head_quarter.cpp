// The head offices of the banks a card can be bound at, as JSON data:
// `resultBean` [{bankId, bankName}] in the order of the application's bank
// list, and `result` [{resultCode "0000", message}]. Asked before sign-in
// too.
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/bank_directory.h"

namespace payserver {

Answer getBankHeadQuarter(ActionContext& c) {
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"result", listResult()}, {"resultBean", headQuarterBanks()}}.dump();
  return a;
}

}  // namespace payserver
