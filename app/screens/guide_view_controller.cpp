/*
 * Lays numbered pictures side by side in a paging scroll view and reports the end of the guide
 * through a callback. The views are built once the screen's view has loaded, and only the last
 * picture gets a tap recognizer, which leads to lastPageTapped.
 */
#include "app/screens/guide_view_controller.h"

#include <string>

#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"

GuideViewController::GuideViewController(int pages, std::function<void()> end)
    : ui::ViewController("GuideViewController"), pages_(pages), end_(std::move(end)) {}

void GuideViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  const ui::Rect bounds = view()->bounds();
  scrollView_ = std::make_shared<ui::ScrollView>(bounds);
  scrollView_->setPagingEnabled(true);
  scrollView_->setBounces(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(true);
  scrollView_->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  view()->addSubview(scrollView_);

  const double w = bounds.width();
  const double h = bounds.height();
  for (int i = 0; i < pages_; ++i) {
    // Page i starts i widths in: at a width of 320, page 2 starts at 640 and three pages make the
    // content 960 wide.
    auto page = std::make_shared<ui::ImageView>(ui::Rect{i * w, 0, w, h});
    page->setImage(ui::Image::named("guide" + std::to_string(i) + ".jpg"));
    page->setContentMode(ui::ContentMode::ScaleToFill);
    page->setName("guide" + std::to_string(i));
    scrollView_->addSubview(page);
    // With zero pages this is never reached, so there is no tap target and no content size.
    if (i == pages_ - 1) {
      page->setUserInteractionEnabled(true);
      std::weak_ptr<ViewController> weak = weak_from_this();
      auto tap = std::make_shared<ui::TapGestureRecognizer>(
          this, "tapped", [weak](ui::GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<GuideViewController>(weak.lock()))
              self->lastPageTapped();
          });
      tap->setNumberOfTapsRequired(1);
      tap->setNumberOfTouchesRequired(1);
      page->addGestureRecognizer(tap);
      scrollView_->setContentSize({w * pages_, h});
    }
  }
}

void GuideViewController::lastPageTapped() {
  // The callback is taken out before it runs, so a second tap finds it empty, and the local copy
  // stays valid even if the call releases this screen.
  auto end = std::move(end_);
  end_ = nullptr;
  if (end) end();
}
