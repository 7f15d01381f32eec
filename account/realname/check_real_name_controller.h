// The real-name status: the registered name, the masked identity number,
// the identity type and the verification status in words, refreshed on
// every appearance. Its next step, the identity photographs, stays usable
// while the status allows a new upload; once the screen showed "pending"
// or "verified" the step stays disabled for the screen's life. Main thread
// only.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class CheckRealNameController : public OrinViewController {
 public:
  // Built from the interface file "CheckRealNameController".
  CheckRealNameController();

  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> carNoLabel;
  std::shared_ptr<ui::Label> userCardTypeLabel;
  std::shared_ptr<ui::Label> stateLabel;
  // Decorated for a verified user.
  std::shared_ptr<ui::ImageView> startBgView;
  std::shared_ptr<ui::Button> nextBtn;
  std::shared_ptr<ui::View> nextArrow;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The status text of the session's real-name status; disables the next
  // step for "2" and "3".
  std::string getCerTypeString();
  // Pushes the identity-photo upload.
  void next();
};
