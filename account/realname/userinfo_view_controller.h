// The registered real-name data, read once from the session: a personal
// user's name, identity type and masked number, or an enterprise user's
// masked name and certificate number. Any other user type closes the
// screen at once. Main thread only.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"

namespace ui {
class Label;
}

class UserinfoViewController : public OrinViewController {
 public:
  // Built from the interface file "UserinfoViewController".
  UserinfoViewController();

  std::shared_ptr<ui::View> usrView;
  std::shared_ptr<ui::Label> usrNameLabel;
  std::shared_ptr<ui::Label> usrCardTypeLabel;
  std::shared_ptr<ui::Label> usrCardNoLabel;
  std::shared_ptr<ui::View> orgView;
  std::shared_ptr<ui::Label> orgNameLabel;
  std::shared_ptr<ui::Label> orgCodeLabel;
  // Held, not filled.
  std::shared_ptr<ui::Label> orgCardTypeLabel;
  std::shared_ptr<ui::Label> orgCardNoLabel;
  std::shared_ptr<ui::View> labels1;
  std::shared_ptr<ui::View> labels2;

  void viewDidLoad() override;
};
