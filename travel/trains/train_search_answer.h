// Reading the answer of a train search ("GetTrainNumberInfo"), shared by
// the search forms and the train list: its trains, its insurance offers
// and its paging.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "travel/trains/train_search_info.h"

namespace train_search_answer {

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

}  // namespace train_search_answer
