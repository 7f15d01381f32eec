/*
 * Keeps one image per metrics code and shows the one that suits the bar's height, unless the
 * platform bar does this itself. Setting an image and laying out the bar both lead to
 * updateBackgroundImage, so a change of height picks the image again. The image view is made only
 * once there is an image to show.
 */
#include "app/widgets/sc_navigation_bar.h"

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"

SCNavigationBar::SCNavigationBar() = default;

SCNavigationBar::~SCNavigationBar() = default;

void SCNavigationBar::setBackgroundImage(std::shared_ptr<const ui::Image> image,
                                         ui::BarMetrics metrics) {
  if (platformKeepsBackgroundImages()) {
    ui::NavigationBar::setBackgroundImage(std::move(image), metrics);
    return;
  }
  // No image takes the metrics' entry away.
  if (image) backgroundImages_[static_cast<int>(metrics)] = std::move(image);
  else backgroundImages_.erase(static_cast<int>(metrics));
  updateBackgroundImage();
}

const std::shared_ptr<ui::ImageView>& SCNavigationBar::backgroundImageView() {
  if (!backgroundImageView_) {
    backgroundImageView_ = std::make_shared<ui::ImageView>(bounds());
    backgroundImageView_->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
    insertSubview(backgroundImageView_, 0);
  }
  return backgroundImageView_;
}

void SCNavigationBar::layoutSubviews() {
  ui::NavigationBar::layoutSubviews();
  // With no image view there is nothing to refresh, which is also the case when the platform bar
  // took the images and no view was set.
  if (!backgroundImageView_) return;
  updateBackgroundImage();
  // Subviews put in at the bottom since the last layout would otherwise lie behind the image and
  // be hidden by it.
  sendSubviewToBack(backgroundImageView_);
}

void SCNavigationBar::updateBackgroundImage() {
  // A bar 40 points high or lower is the compact landscape one.
  int key = frame().height() <= 40 ? static_cast<int>(ui::BarMetrics::LandscapePhone)
                                   : static_cast<int>(ui::BarMetrics::Default);
  std::shared_ptr<const ui::Image> image;
  if (auto it = backgroundImages_.find(key); it != backgroundImages_.end()) image = it->second;
  // A compact bar without its own image falls back to the default one: at 32 points high, code 1
  // is looked up first, then code 0. A taller bar never uses the compact image.
  if (!image && key == static_cast<int>(ui::BarMetrics::LandscapePhone)) {
    if (auto it = backgroundImages_.find(static_cast<int>(ui::BarMetrics::Default));
        it != backgroundImages_.end())
      image = it->second;
  }
  if (image) backgroundImageView()->setImage(std::move(image));
}
