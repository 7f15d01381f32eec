/*
 * Reads a fine request's answer in two steps: trafficAnswer parses it and matches its action, then
 * trafficResultBean checks both result codes and hands out the payload. A failure shows one
 * message and gives an empty result, so callers simply return. The bean points into the answer,
 * which must outlive it.
 */
#include "services/bills_and_fines/traffic_fine_answers.h"

#include <string>

#include "app/screens/orin_view_controller.h"

std::optional<platform::Value> trafficAnswer(OrinViewController& screen,
                                             const std::shared_ptr<net::Request>& request,
                                             std::string_view action) {
  auto answer = screen.parseRequest(request);
  if (!answer) {
    screen.showErrorMsg("网络错误，请稍后重试");
    return std::nullopt;
  }
  if (platform::stringOf(*answer, "application") != action) {
    screen.showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return std::nullopt;
  }
  return answer;
}

const platform::Value* trafficResultBean(OrinViewController& screen, const platform::Value& answer,
                                         const char* failedResultText) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    screen.showErrorMsg(platform::stringOf(answer, "respDesc"));
    return nullptr;
  }
  const platform::Value* bean = platform::member(answer, "resultBean");
  if (!bean || platform::stringOf(*bean, "RESULT") != "0000") {
    // A missing bean lands here too; with no fixed text its message is the empty string.
    if (failedResultText) {
      screen.showErrorMsg(failedResultText);
    } else {
      screen.showErrorMsg(bean ? platform::stringOf(*bean, "ERROR_MSG") : std::string());
    }
    return nullptr;
  }
  return bean;
}
