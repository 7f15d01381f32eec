// The station table the app should hold: `data` is the whole station-table
// file as JSON text ({"summary": {"version"}, "resultBean": {...}}), the
// one the control endpoint gave last, else the server's own of version
// "20240501". The app compares the version with its `houseFlag` itself.
// While the control endpoint's switch is on, `data` is not JSON at all.
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

constexpr const char* kBuiltInStationHouse = R"({"summary":{"version":"20240501"},"resultBean":{)"
    R"("热门":[{"STATIONNAME":"北京","FULLCODE":"beijing"},{"STATIONNAME":"上海","FULLCODE":"shanghai"}],)"
    R"("B":[{"STATIONNAME":"北京","FULLCODE":"beijing"},{"STATIONNAME":"北京南","FULLCODE":"beijingnan"}],)"
    R"("S":[{"STATIONNAME":"上海","FULLCODE":"shanghai"},{"STATIONNAME":"上海虹桥","FULLCODE":"shanghaihongqiao"}]}})";
constexpr const char* kNotJson = "<html><body>车站数据维护中</body></html>";

}  // namespace

Answer getStationHouseList(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  std::string data = kBuiltInStationHouse;
  auto stored = c.model.records().serviceRecords(records::kStationHouse);
  if (!stored.empty()) {
    const platform::Value& latest = stored.back().value;
    if (platform::boolOf(latest, "nonJson")) {
      data = kNotJson;
    } else if (const platform::Value* file = platform::member(latest, "file")) {
      data = file->dump();
    }
  }
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"data", data}};
  return a;
}

}  // namespace payserver
