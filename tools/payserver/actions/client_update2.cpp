// The newest version of the application: JSON data with `summary`
// (`version`, `must` — "y" when the update is compulsory — and
// `updateUrl`) and `resultBean`, one item per line of the release notes
// (`updateContent`). What is announced is set through the control
// endpoint.
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer clientUpdate2(ActionContext& c) {
  const ClientUpdate update = c.model.settings().clientUpdate();
  platform::Value bean = platform::Value::array();
  for (const std::string& line : update.notes) bean.push_back({{"updateContent", line}});
  platform::Value data = {
      {"summary",
       {{"version", update.version}, {"must", update.must}, {"updateUrl", update.updateUrl}}},
      {"resultBean", bean},
  };
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = data.dump();
  return a;
}

}  // namespace payserver
