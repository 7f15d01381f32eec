// The cities of the traffic-fine query with their rules: resultBean
// {RESULT "0000", ruleList [{cityID, cityName, name, carNumberPrefix,
// carCodeLen, carEngineLen}]}.
#include "tools/payserver/actions/bills_and_fines_records.h"

namespace payserver {

Answer trafficSeachCity(ActionContext& c) {
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean", {{"RESULT", "0000"}, {"ruleList", trafficCities(c.model)}}}}.dump();
  return a;
}

}  // namespace payserver
