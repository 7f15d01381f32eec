// The choosers' results. A bank, province, city or branch chooser hands the
// tapped row to the screen directly below it on its navigation stack
// (whatever its `delegate` says) and pops back to it; the list chooser
// WDCityViewController reports to its `delegate`. Rows are the
// dictionaries the server or the province and city list give. The result
// interfaces of the four choosers are in app/screens/chooser_results.h.
#pragma once

#include <memory>

#include "app/screens/chooser_results.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

// A row of the list chooser and the chooser's mode (0 provinces, 1 cities,
// 2 banks, 3 branches, or whatever the opener set).
class WDCitySelectDelegate {
 public:
  virtual ~WDCitySelectDelegate() = default;
  virtual void itemDidSelected(const platform::Value& item, int type) = 0;
};

// Hands `row` to the screen directly below `chooser` through `deliver`
// when that screen takes results of kind Receiver (nothing is delivered to
// one that does not), then pops back to it, animated.
template <class Receiver, class Deliver>
void returnChoiceToOpener(ui::ViewController& chooser, Deliver deliver) {
  // The pop may drop the last hold on the chooser.
  auto keepAlive = chooser.shared_from_this();
  auto nav = chooser.navigationController();
  if (!nav) return;
  const auto stack = nav->viewControllers();
  if (stack.size() >= 2) {
    if (auto* receiver = dynamic_cast<Receiver*>(stack[stack.size() - 2].get())) deliver(*receiver);
  }
  nav->popViewController(true);
}
