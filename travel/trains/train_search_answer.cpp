/*
 * Picks the trains, an insurance cost and the paging out of a search answer, with resultBean
 * called first and its bean passed to the others.
 */
#include "travel/trains/train_search_answer.h"

namespace train_search_answer {

const platform::Value& resultBean(const platform::Value& answer) {
  // Static because a reference is returned, which has to outlive the call.
  static const platform::Value kNone = platform::Value::object();
  const platform::Value* found = platform::member(answer, "resultBean");
  return found ? *found : kNone;
}

const platform::Value* trains(const platform::Value& bean) {
  const platform::Value* found = platform::member(bean, "DATA");
  // The pointer leads into the bean, so it is good only as long as the answer lives.
  return found && found->is_array() && !found->empty() ? found : nullptr;
}

std::optional<std::string> insureCost(
    const platform::Value& bean, const std::function<bool(const std::string& insure)>& isOffer) {
  const platform::Value* services = platform::member(bean, "SERVICE");
  if (!services || !services->is_array()) return std::nullopt;
  for (const auto& service : *services) {
    // List order decides when several offers would be accepted.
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

}  // namespace train_search_answer
