/*
 * Wraps an image carousel in a table cell that shows no selection, and passes picture lists and
 * the tap delegate straight on to it.
 */
#include "app/widgets/image_scroll_cell.h"

#include "platform/foundation/value.h"

namespace {

const ui::Rect kImageScrollCellFrame{0, 0, 320, 160};

}  // namespace

ImageScrollCell::ImageScrollCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setFrame(kImageScrollCellFrame);
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const auto& content = contentView();
  // Sized before the carousel is created, because the carousel takes its starting frame from these
  // bounds; after that the resizing mask makes it follow the cell.
  content->setFrame(kImageScrollCellFrame);
  imagesBackgroundView_ = ImagesBackgroundView::create(content->bounds());
  imagesBackgroundView_->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  content->addSubview(imagesBackgroundView_);
}

void ImageScrollCell::setImageArray(const platform::Value& list,
                                    std::weak_ptr<ImageTouchViewDelegate> delegate) {
  imagesBackgroundView_->setImageArray(list, std::move(delegate));
}
