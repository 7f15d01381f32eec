/*
 * Lays the example photographs side by side in a paging scroll view and follows which one the user
 * settles on. viewDidLoad builds the pager, the pages and the close button; from then on the end
 * of a swipe arrives in scrollViewDidEndDecelerating and a tap in singleTap. Page i carries tag i,
 * so the page number kept in gExamplePage is also the key for finding that page's view.
 */
#include "account/realname/photo_example_view_controller.h"

#include <cmath>

#include "account/realname/phote_scroll_view.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/format.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/device.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"

namespace {

// The page last settled on, shared by every viewer of the process.
int gExamplePage = 0;

}  // namespace

PhotoExampleViewController::PhotoExampleViewController() = default;

int PhotoExampleViewController::lastPage() { return gExamplePage; }

void PhotoExampleViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("照片示例");
  // With the back button hidden, rightItem is the way out that this screen offers, and it is
  // installed only on reaching the last page.
  navigationItem().setHidesBackButton(true);
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  rightItem = NVBarButtonItem::withTitle("确定", ui::BarButtonItemStyle::Done, "rightAction", [weak](ui::BarButtonItem&) {
    if (auto self = weak.lock()) static_cast<PhotoExampleViewController&>(*self).rightAction();
  });

  const ui::Rect bounds = ui::Device::current().screenBounds;
  scrollView = std::make_shared<ui::ScrollView>(bounds);
  scrollView->setBackgroundColor(ui::Color::clear());
  scrollView->setPagingEnabled(true);
  scrollView->setShowsHorizontalScrollIndicator(false);
  scrollView->setDelegate(std::dynamic_pointer_cast<PhotoExampleViewController>(shared_from_this()));
  // Keeps the pager itself from being taken for page 0 when viewWithTag looks for that tag.
  scrollView->setTag(kPagingViewTag);
  const double pageWidth = bounds.width();
  const double pageHeight = bounds.height();
  // Two pages of 320 make the content 640 wide; its height equals the page's, so the pager moves
  // only sideways.
  scrollView->setContentSize({pageWidth * kPageCount, pageHeight});
  view()->addSubview(scrollView);

  for (int i = 0; i < kPageCount; ++i) {
    // The member is overwritten on each pass; earlier pages live on as subviews of the pager. Tags
    // count from 0 but file names from 1, so tag 0 shows "Photo1.jpg".
    imgSrollView = PhoteScrollView::initWithFrame({pageWidth * i, 0, pageWidth, pageHeight});
    imgSrollView->setTag(i);
    imgSrollView->imageView->setImage(ui::Image::named(platform::format("Photo%d.jpg", i + 1)));
    scrollView->addSubview(imgSrollView);
  }

  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, "singleTap", [weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) static_cast<PhotoExampleViewController&>(*self).singleTap();
  });
  tap->setNumberOfTapsRequired(1);
  scrollView->addGestureRecognizer(tap);
}

void PhotoExampleViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // Also sets fullScreen to true, which is why the first tap brings the bars in.
  hideNavBar(true);
}

void PhotoExampleViewController::rightAction() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void PhotoExampleViewController::singleTap() { hideNavBar(!fullScreen); }

// fullScreen is recorded here alone, so singleTap can rely on it as the state last applied. The
// status bar belongs to the application and changes even without a navigation controller.
void PhotoExampleViewController::hideNavBar(bool hidden) {
  fullScreen = hidden;
  ui::Application::shared()->setStatusBarHidden(hidden);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(hidden, true);
}

void PhotoExampleViewController::scrollViewDidEndDecelerating(ui::ScrollView& pager) {
  const double pageWidth = pager.bounds().width();
  // Guards the division below against a pager without width.
  if (pageWidth <= 0) return;
  // An offset of 320 at width 320 is page 1; any smaller offset is cut down to page 0.
  const int page = static_cast<int>(pager.contentOffset().x / pageWidth);
  // gExamplePage still holds the page settled on before this swipe, so it must be read here,
  // before it is overwritten below. A swipe that falls back to the same page keeps that page's
  // zoom.
  if (page != gExamplePage) {
    auto previous = std::dynamic_pointer_cast<ui::ScrollView>(pager.viewWithTag(gExamplePage));
    if (previous && previous->zoomScale() > 1) previous->setZoomScale(1);
  }
  gExamplePage = page;
  if (page == kPageCount - 1) navigationItem().setRightBarButtonItem(rightItem);
}
