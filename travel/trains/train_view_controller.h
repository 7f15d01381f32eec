// The train search form "火车票" of the service menu. It hands the train
// list the insurance cost "5" when the answer offers no insurance 10, and
// searches today's trains even when none of the chosen band is bookable
// any more (a band no train leaves in, so the list shows none).
#pragma once

#include <string>

#include "travel/trains/train_search_form.h"

class TrainViewController : public TrainSearchForm {
 public:
  TrainViewController();

 protected:
  // The help button "train" and the red search button.
  void furnish() override;
  std::string insureCostWithoutOffer() const override { return "5"; }
  bool searchesWhenNothingIsLeftToday() const override { return true; }
};
