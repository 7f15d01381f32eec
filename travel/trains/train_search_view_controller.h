// The second train search form, with the train orders behind its bar
// button "我的订单". It hands the train list an empty insurance cost when
// the answer offers no insurance 10, and sends no search for today when
// none of the chosen band is bookable any more: it says "查询结果为空!".
#pragma once

#include <string>

#include "travel/trains/train_search_form.h"

class TrainSearchViewController : public TrainSearchForm {
 public:
  TrainSearchViewController();

 protected:
  // The bar button "我的订单" and the red search button.
  void furnish() override;
  std::string insureCostWithoutOffer() const override { return ""; }
  bool searchesWhenNothingIsLeftToday() const override { return false; }
};
