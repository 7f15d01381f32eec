// The example photographs: a full-screen pager of two zoomable pages
// ("Photo1.jpg", "Photo2.jpg") that shows how the identity photographs
// should look. It opens with its bars hidden; a single tap shows or hides
// them. The close button "确定" is installed once the last page has been
// reached and stays. The page last settled on is remembered for the whole
// process, also by the next viewer. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace ui {
class BarButtonItem;
}

class PhoteScrollView;

class PhotoExampleViewController : public ui::ViewController, public ui::ScrollViewDelegate {
 public:
  // The paging view's own tag, apart from the pages' tags 0 and 1.
  static constexpr int kPagingViewTag = 2147483647;
  static constexpr int kPageCount = 2;

  PhotoExampleViewController();

  std::shared_ptr<ui::ScrollView> scrollView;
  // The page view made last.
  std::shared_ptr<PhoteScrollView> imgSrollView;
  // "确定": made on loading, installed on the last page.
  std::shared_ptr<ui::BarButtonItem> rightItem;
  bool fullScreen = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Closes the viewer.
  void rightAction();
  // Shows the bars when hidden and hides them when shown.
  void singleTap();
  // Hides (true) or shows the status and navigation bars.
  void hideNavBar(bool hidden);

  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

  // The page last settled on, by any viewer of the process.
  static int lastPage();
};
