// The image carousel as a table row: a cell whose content is one
// carousel filling it.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/images_background_view.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/table_view.h"

class ImageScrollCell : public ui::TableViewCell {
 public:
  // A cell 320 x 160 points, the carousel's own size; the carousel follows
  // the cell's width and height.
  explicit ImageScrollCell(std::string reuseIdentifier = {});

  const std::shared_ptr<ImagesBackgroundView>& imagesBackgroundView() const {
    return imagesBackgroundView_;
  }
  // The carousel's pictures (see ImagesBackgroundView::setImageArray).
  void setImageArray(const platform::Value& list,
                     std::weak_ptr<ImageTouchViewDelegate> delegate = {});

  std::string kind() const override { return "carouselCell"; }

 private:
  std::shared_ptr<ImagesBackgroundView> imagesBackgroundView_;
};
