/*
 * Slides a panel in and out while fading the cover behind it. The panel's remembered frame
 * supplies its x and size, and animationType_ selects the edge, so the content view has to be set
 * before the type for the panel to reach its start position.
 */
#include "app/widgets/base_cover_view.h"

#include "platform/ui/animation.h"

namespace {
constexpr double kSlideDuration = 0.3;
}

BaseCoverView::BaseCoverView(ui::Rect frame) : ui::Control(frame) {
  setBackgroundColor(ui::Color::rgba(100 / 255.0, 100 / 255.0, 100 / 255.0, 0.65));
}

void BaseCoverView::setContentView(std::shared_ptr<ui::View> view) {
  if (view == contentView_) return;
  contentView_ = std::move(view);
  if (contentView_) contentFrame_ = contentView_->frame();
}

void BaseCoverView::setAnimationType(long type) {
  animationType_ = type;
  if (!contentView_) return;
  double y = 0;
  if (type == 1)
    y = bounds().height();
  else if (type == 0)
    y = -contentFrame_.height();
  contentView_->setFrame({contentFrame_.x(), y, contentFrame_.width(), contentFrame_.height()});
}

void BaseCoverView::showContentView(bool show) {
  endEditing(true);
  // The animation block holds a strong reference, keeping the cover alive for as long as the block
  // exists.
  auto self = std::static_pointer_cast<BaseCoverView>(shared_from_this());
  ui::animate(kSlideDuration, [self, show] {
    self->setAlpha(show ? 1 : 0);
    const auto& panel = self->contentView_;
    if (!panel) return;
    const ui::Rect content = self->contentFrame_;
    const double coverHeight = self->frame().height();
    ui::Rect moved = panel->frame();
    if (self->animationType_ == 1) {
      // With a cover 480 high and a panel 260 high, the panel rests at y 220 and hides at y 480.
      moved.origin.y = show ? coverHeight - content.height() : coverHeight;
    } else if (self->animationType_ == 0) {
      moved.origin.y = show ? 0 : -content.height();
    } else {
      return;
    }
    panel->setFrame(moved);
  });
}

void BaseCoverView::setContentViewPositionY(double y) {
  auto panel = contentView_;
  if (!panel) return;
  ui::animate(kSlideDuration, [panel, y] {
    ui::Rect moved = panel->frame();
    moved.origin.y = y;
    panel->setFrame(moved);
  });
}

// Hiding fades the cover to alpha 0; it is not removed from its parent here.
void BaseCoverView::touchesBegan() { showContentView(false); }

bool BaseCoverView::simulateTap() {
  if (!isUserInteractionEnabled()) return false;
  // Goes through the virtual touchesBegan, so a subclass's own reaction to a touch is used.
  touchesBegan();
  return true;
}
