// A dimmed cover with one content view (a panel) that slides in from an
// edge of the screen and out again.
#pragma once

#include <memory>

#include "platform/ui/control.h"

class BaseCoverView : public ui::Control {
 public:
  // Grey (100, 100, 100) at 65 % opacity; its own alpha stays 1, so a
  // freshly added cover shows at once.
  explicit BaseCoverView(ui::Rect frame);

  // 0: the panel enters from above the top edge; 1: from below the bottom
  // edge; any other value: it stays put and only the cover fades. Setting
  // the type puts the panel at its start position.
  long animationType() const { return animationType_; }
  void setAnimationType(long type);

  // Holds the view and remembers its current frame (the caller adds it as
  // a subview). The view already held: nothing.
  const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
  void setContentView(std::shared_ptr<ui::View> view);
  ui::Rect contentFrame() const { return contentFrame_; }
  void setContentFrame(ui::Rect frame) { contentFrame_ = frame; }

  // Ends editing inside the cover, then over 0.3 s fades the cover in or
  // out and slides the panel to its resting or start position.
  void showContentView(bool show);

  // Moves the panel to the vertical position over 0.3 s (x, width and
  // height stay); the cover's alpha is left as it is. Nothing without a
  // panel.
  void setContentViewPositionY(double y);

  // A touch on the cover outside the panel hides it.
  virtual void touchesBegan();

  std::string kind() const override { return "cover"; }
  bool simulateTap() override;

 private:
  std::shared_ptr<ui::View> contentView_;
  ui::Rect contentFrame_;
  long animationType_ = 0;
};
