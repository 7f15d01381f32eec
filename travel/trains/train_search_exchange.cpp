/*
 * Sends one page of a train search and reads the answer: resultBean unwraps it, and the other
 * readers take trains, insurance cost and paging from that bean.
 */
#include "travel/trains/train_search_exchange.h"

#include "platform/foundation/clock.h"
#include "server/global_info.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace train_search {

std::shared_ptr<net::Request> send(const std::shared_ptr<PyConnRequestTarget>& target,
                                   const TrainSearchInfo& info, const std::string& page) {
  // Compares texts, so outDateStr must be written the way getStringWithDate writes a date with
  // "-"; any other form counts as not today.
  const bool today = GlobalInfo::getStringWithDate(platform::now(), "-") == info.outDateStr();
  // With no mobile number stored, the search still goes out, carrying an empty one.
  return PyConn::AsyncRequest(
      target, PyConn::baseUrl(),
      {{"application", kAction},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"outCity", info.outCity()},
       {"arrCity", info.arrCity()},
       {"outDate", info.outDateStr()},
       {"trainType", info.trainType()},
       {"timeQuantum", today ? info.outTime() : info.outTimeOriginal()},
       {"page", page},
       {"trainNo", ""},
       {"obj_loading", "查询中,请稍等"}});
}

const platform::Value& resultBean(const platform::Value& answer) {
  // One shared empty object, so the returned reference stays valid when the answer has no bean.
  static const platform::Value kNone = platform::Value::object();
  const platform::Value* found = platform::member(answer, "resultBean");
  return found ? *found : kNone;
}

const platform::Value* trains(const platform::Value& bean) {
  const platform::Value* found = platform::member(bean, "DATA");
  // A non-null result has at least one train, so callers need no further check for emptiness.
  return found && found->is_array() && !found->empty() ? found : nullptr;
}

std::optional<std::string> insureCost(
    const platform::Value& bean, const std::function<bool(const std::string& insure)>& isOffer) {
  const platform::Value* services = platform::member(bean, "SERVICE");
  if (!services || !services->is_array()) return std::nullopt;
  for (const auto& service : *services) {
    // An accepted offer ends the search even if its cost is missing.
    if (isOffer(platform::stringOf(service, "INSURE")))
      return platform::stringOf(service, "INSURE_COST");
  }
  return std::nullopt;
}

void takePaging(TrainSearchInfo& info, const platform::Value& bean) {
  info.setCurrentPage(platform::stringOf(bean, "PAGE"));
  info.setTotalSize(platform::stringOf(bean, "TOTAL"));
  info.setPageSize(platform::stringOf(bean, "PAGESIZE"));
}

}  // namespace train_search
