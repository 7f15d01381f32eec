// A navigation bar that can keep one background image per bar metrics
// itself, for systems whose bar cannot; where the platform bar can (every
// system the application runs on) it behaves as the platform bar.
#pragma once

#include <map>
#include <memory>

#include "platform/ui/navigation_controller.h"

namespace ui {
class ImageView;
}

class SCNavigationBar : public ui::NavigationBar {
 public:
  // Metrics code (0 default, 1 compact landscape) -> image.
  using BackgroundImages = std::map<int, std::shared_ptr<const ui::Image>>;

  SCNavigationBar();
  ~SCNavigationBar() override;

  void setBackgroundImage(std::shared_ptr<const ui::Image> image, ui::BarMetrics metrics) override;
  using ui::NavigationBar::setBackgroundImage;

  BackgroundImages& backgroundImages() { return backgroundImages_; }
  void setBackgroundImages(BackgroundImages images) { backgroundImages_ = std::move(images); }
  // Created on first use with the bar's bounds and inserted as its lowest subview.
  const std::shared_ptr<ui::ImageView>& backgroundImageView();
  void setBackgroundImageView(std::shared_ptr<ui::ImageView> view) {
    backgroundImageView_ = std::move(view);
  }

  void layoutSubviews() override;

 protected:
  // Whether the platform bar keeps background images per metrics itself.
  virtual bool platformKeepsBackgroundImages() const { return true; }

 private:
  // Shows the image for the bar's present height.
  void updateBackgroundImage();

  BackgroundImages backgroundImages_;
  std::shared_ptr<ui::ImageView> backgroundImageView_;
};
