// The account tab's root screen, for now in its least form: it shows the
// signed-in account, opens the utilities launcher and signs out. With no
// user signed in it asks for sign-in.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class PersonalViewController : public OrinViewController {
 public:
  PersonalViewController();

  std::shared_ptr<ui::Label> accountLabel;
  std::shared_ptr<ui::Button> appsButton;
  std::shared_ptr<ui::Button> logoutButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Pushes the utilities launcher.
  void openApps();
  // Signs out, then asks for sign-in over the first tab.
  void logout();
};
