// The sign-in screen, for now without signing in: it shows the last
// account and closes, letting a waiting sign-in callback go on.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"

namespace ui {
class Button;
class TextField;
}  // namespace ui

class LoginViewController : public ui::ViewController {
 public:
  LoginViewController();

  void viewDidLoad() override;

  // The close button: runs the waiting sign-in callback, then dismisses
  // the screen, animated.
  void leftAction();

  std::shared_ptr<ui::TextField> accountField;
  std::shared_ptr<ui::TextField> passwordField;
  std::shared_ptr<ui::Button> loginButton;
};
