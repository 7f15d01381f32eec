// "礼包": the entry to the gift packs. Three full-width rows lead to
// sending a pack and to the searches of the packs sent and received.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"

class GiftSearchVC;
class GiftSendingVC;

namespace ui {
class Control;
}

class GiftMainVC : public OrinViewController {
 public:
  GiftMainVC();

  // The screens the home pushed last of each kind.
  std::shared_ptr<GiftSendingVC> giftSendingVC;
  std::shared_ptr<GiftSearchVC> giftSearchVC;

  void viewDidLoad() override;
  // The three rows, tags 0 to 2.
  void initButtons();
  // A row (by its tag): a new screen of its kind is made and pushed.
  void gotoNext(ui::Control& row);
};
