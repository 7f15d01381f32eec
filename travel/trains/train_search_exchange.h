// The train search at the payment server ("GetTrainNumberInfo"), shared by
// the search forms and the train list: the request for a page of the
// criteria, and what its answer carries (the trains, the insurance offers,
// the paging).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "server/py_conn_request_target.h"
#include "travel/trains/train_search_info.h"

namespace train_search {

inline constexpr const char* kAction = "GetTrainNumberInfo";
// The trade-control key the search asks first.
inline constexpr const char* kGate = "GetTrainNumberInfo.Req_1111111111_1111111111";

// Sends the search for the criteria's `page` (the form's first search
// sends ""): the band sent is the criteria's outTime when the travel day
// is today, else the band as chosen (outTimeOriginal). Answers the
// request, for the target to tell its answer apart.
std::shared_ptr<net::Request> send(const std::shared_ptr<PyConnRequestTarget>& target,
                                   const TrainSearchInfo& info, const std::string& page);

// The answer's resultBean (an empty object when it has none).
const platform::Value& resultBean(const platform::Value& answer);
// The trains of the bean; nothing when DATA is missing, not a list or empty.
const platform::Value* trains(const platform::Value& bean);
// The INSURE_COST ("" when absent) of the first offer of the bean's
// SERVICE whose INSURE `isOffer` accepts; nothing when none does.
std::optional<std::string> insureCost(
    const platform::Value& bean, const std::function<bool(const std::string& insure)>& isOffer);
// The criteria take the bean's PAGE, TOTAL and PAGESIZE.
void takePaging(TrainSearchInfo& info, const platform::Value& bean);

}  // namespace train_search
