// How the traffic-fine screens read the server's answers to their
// requests: the same checks, with the same texts shown for each failure.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/value.h"

class OrinViewController;
namespace net {
class Request;
}  // namespace net

// The answer to the screen's request for `action`. For a request that
// brought no answer the screen shows "网络错误，请稍后重试", for an answer
// to another action the answer's "respDesc"; either way nothing comes back.
std::optional<platform::Value> trafficAnswer(OrinViewController& screen,
                                             const std::shared_ptr<net::Request>& request,
                                             std::string_view action);

// The answer's "resultBean", when the answer's "respCode" and the bean's
// "RESULT" are both "0000". Otherwise the screen shows the answer's
// "respDesc" for a refused request, or `failedResultText` (by default the
// bean's "ERROR_MSG") for a failed result, and nothing comes back.
const platform::Value* trafficResultBean(OrinViewController& screen, const platform::Value& answer,
                                         const char* failedResultText = nullptr);
