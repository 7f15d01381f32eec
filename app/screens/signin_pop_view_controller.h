// An empty pop-up laid out entirely by its interface file; portrait only.
#pragma once

#include "platform/ui/view_controller.h"

class SigninPopViewController : public ui::ViewController {
 public:
  SigninPopViewController() : ui::ViewController("SigninPopViewController") {}
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskPortrait; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override {
    return o == ui::kOrientationPortrait;
  }
};
