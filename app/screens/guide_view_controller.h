// The first-launch guide: full-screen pictures "guide0.jpg" ... paged
// sideways; a tap on the last one ends the guide.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/view_controller.h"

namespace ui {
class ScrollView;
}

class GuideViewController : public ui::ViewController {
 public:
  // `pages` pictures; `end` runs once, at the first tap on the last page.
  GuideViewController(int pages, std::function<void()> end);
  GuideViewController() : GuideViewController(0, {}) {}

  void viewDidLoad() override;

  const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }

 private:
  void lastPageTapped();

  int pages_;
  std::function<void()> end_;
  std::shared_ptr<ui::ScrollView> scrollView_;
};
