// The pager of the image carousel: one ImageTouchView per picture address,
// side by side, with paging on.
#pragma once

#include <memory>

#include "app/widgets/image_touch_view.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/scroll_view.h"

class ImageScrollView : public ui::ScrollView {
 public:
  // Paging on, both scroll indicators hidden.
  explicit ImageScrollView(ui::Rect frame);

  ui::EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(ui::EdgeInsets insets) { imageEdgeInsets_ = insets; }
  // The tap receiver handed to every page (not owned).
  std::shared_ptr<ImageTouchViewDelegate> delegate_() const { return touchDelegate_.lock(); }
  void setDelegate_(std::weak_ptr<ImageTouchViewDelegate> d) { touchDelegate_ = std::move(d); }

  // Replaces all pages. The list holds picture address texts, or
  // dictionaries with the address under "IMAGE_URL"; its last element
  // decides which. Each page shows the resource picture named like the
  // address's last path component until its download arrives.
  void setImageUrls(const platform::Value& list);

 private:
  ui::EdgeInsets imageEdgeInsets_;
  std::weak_ptr<ImageTouchViewDelegate> touchDelegate_;
};
