// The image carousel: a horizontally paged strip of pictures loaded from
// addresses, with an optional page indicator under it and an optional
// automatic advance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/widgets/image_scroll_view.h"
#include "app/widgets/image_touch_view.h"
#include "app/widgets/page_control_view.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/scroll_view.h"

namespace ui {
class Control;
}

class ImagesBackgroundView : public ui::View, public ui::ScrollViewDelegate {
 protected:
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // 320 x 160 at the origin.
  static std::shared_ptr<ImagesBackgroundView> create();
  // A frame narrower than 160 points becomes (0, 0, 320, 160).
  static std::shared_ptr<ImagesBackgroundView> create(ui::Rect frame);
  ImagesBackgroundView(Passkey, ui::Rect frame);

  // Rebuilds pages and indicator and (re)starts the advance. An empty list
  // stops the advance and keeps what is shown.
  void setImageArray(const platform::Value& list);
  void setImageArray(const platform::Value& list, std::weak_ptr<ImageTouchViewDelegate> delegate);

  // Read at the next list.
  bool autoScroll() const { return autoScroll_; }
  void setAutoScroll(bool on) { autoScroll_ = on; }
  bool hidePageControl() const { return hidePageControl_; }
  void setHidePageControl(bool hide) { hidePageControl_ = hide; }
  // 0: dots; any other value: bar segments.
  long pageControlViewType() const { return pageControlViewType_; }
  void setPageControlViewType(long type) { pageControlViewType_ = type; }
  // Seconds between advances, read at every step; raised to 1.5 when an
  // auto-advancing list is set with a value below 1.
  float cycleTime() const { return cycleTime_; }
  void setCycleTime(float seconds) { cycleTime_ = seconds; }

  const std::shared_ptr<ImageScrollView>& imageScrollView() const { return imageScrollView_; }
  const std::shared_ptr<PageControlView>& pageControlView() const { return pageControlView_; }
  std::int64_t arrayCount() const { return arrayCount_; }

  // The page counter of the advance, one for the whole process (shared by
  // every carousel).
  static std::int64_t advanceCounter();

  // Timed steps, run on the main run loop.
  void pageAutoScroll();
  void setPageControlAtPage(std::int64_t page);
  void pageControlAction(ui::Control& sender);

  // The end of a swipe marks the page it rests on.
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  void build();
  std::weak_ptr<ImagesBackgroundView> weakSelf();
  const void* target() const { return static_cast<const void*>(this); }

  std::shared_ptr<ImageScrollView> imageScrollView_;
  std::shared_ptr<PageControlView> pageControlView_;
  std::int64_t arrayCount_ = 0;
  bool hidePageControl_ = false;
  bool autoScroll_ = false;
  float cycleTime_ = 0;
  long pageControlViewType_ = 0;
};
