// The notices and personal messages newer than a code: `content_type` "1"
// asks for the public notices, "2" for the signed-in user's own messages;
// `noticeCode` is the highest code the phone holds ("00000000": none).
// JSON data with `result` and `resultBean` (the items, newest first).
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer getPublicNotice(ActionContext& c) {
  std::string kind = c.field("content_type");
  if (kind != "1" && kind != "2") return c.answer(codes::kBadField, "content_type 无效");
  std::string after = c.field("noticeCode");
  if (after.empty() || after.size() > 18 ||
      after.find_first_not_of("0123456789") != std::string::npos)
    return c.answer(codes::kBadField, "noticeCode 无效");

  std::vector<Notice> items =
      kind == "1" ? c.model.notices().noticesAfter(after) : c.model.notices().messagesAfter(*c.user, after);
  platform::Value bean = platform::Value::array();
  for (const Notice& n : items) {
    bean.push_back({{"noticeCode", n.noticeCode},
                    {"noticeTitle", n.noticeTitle},
                    {"noticeContent", n.noticeContent},
                    {"type", n.type},
                    {"effectTime", n.effectTime}});
  }
  platform::Value data = {
      {"result", {{"resultCode", "0000"}, {"message", items.empty() ? "暂无新消息" : "查询成功"}}},
      {"resultBean", bean},
  };
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = data.dump();
  return a;
}

}  // namespace payserver
