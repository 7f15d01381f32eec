// The swipe prompt: pushed by the screen that started a card read while the
// reader waits for the card. It shows an animation that fits the attached
// reader and a cancel button that stops the read; its caller closes it.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"

class SvGifView;

class SwipeViewController : public OrinViewController, public ui::AlertViewDelegate {
 public:
  SwipeViewController();

  // The title and the animation resource (a GIF) shown for a reader type.
  struct Prompt {
    std::string title;
    std::string animation;
  };
  static Prompt promptForPOSType(int type);

  void viewDidLoad() override;

  // Cancel: stops the card read through the reader facade. The screen
  // stays; its caller closes it when the read reports the cancel.
  void leftBarAction();

  // An alert the prompt is the delegate of went away: the read goes on.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

  // The animation shown.
  const std::shared_ptr<SvGifView>& gifView() const { return gifView_; }

 private:
  std::shared_ptr<SvGifView> gifView_;
};
