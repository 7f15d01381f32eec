// The banner of the user's verification: a heading and the three steps
// (personal information, merchant information, bank account), each step a
// label tagged 100 + its index so a screen can restyle the current one
// ("AuthView" in interface files).
#pragma once

#include "platform/ui/view.h"

class AuthView : public ui::View {
 public:
  static constexpr int kFirstStepTag = 100;

  AuthView();
  explicit AuthView(ui::Rect frame);

  // Redisplay puts up the banner's labels. They are added once: asking
  // again leaves the labels (and any restyling of them) as they are.
  void setNeedsDisplay();
  void layoutSubviews() override {}
  // Shown for the first time: the banner is displayed.
  void didMoveToWindow() override;

 private:
  bool built_ = false;
};
