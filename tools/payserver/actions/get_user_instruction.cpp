// The help texts newer than the application's (`instrVersion`, dotted
// numbers; none or "0.0.0" asks for all), as JSON data: `resultBean` with
// {instrCode, instrContent} oldest first, and `summary` with the newest
// `version` and the service phone `appPhone`. Public: no session needed.
#include <cstdlib>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace {

// Whether dotted version `a` comes after `b`; a missing or unreadable
// field counts as 0 ("1.0" and "1.0.0" are the same).
bool instructionVersionIsNewer(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    auto field = [](const std::string& s, std::size_t& at) {
      std::size_t dot = s.find('.', at);
      std::string part = s.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
      at = dot == std::string::npos ? s.size() : dot + 1;
      return std::strtol(part.c_str(), nullptr, 10);
    };
    long x = field(a, i), y = field(b, j);
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace

Answer getUserInstruction(ActionContext& c) {
  const InstructionSet published = c.model.codes().instructions();
  std::string since = c.field("instrVersion");
  platform::Value bean = platform::Value::array();
  for (const Instruction& entry : published.entries) {
    if (!instructionVersionIsNewer(entry.version, since)) continue;
    bean.push_back({{"instrCode", entry.instrCode}, {"instrContent", entry.instrContent}});
  }
  platform::Value data = {
      {"resultBean", bean},
      {"summary", {{"version", published.version}, {"appPhone", published.appPhone}}},
  };
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = data.dump();
  return a;
}

}  // namespace payserver
