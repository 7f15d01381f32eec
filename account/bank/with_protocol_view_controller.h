// The withdrawal service agreement "用户协议": the text its opener hands it
// and the right button "同意", which goes back. `agree` opens a new
// withdrawal-card form.
#pragma once

#include <memory>
#include <string>

#include "account/account_navigation.h"
#include "platform/ui/view_controller.h"

namespace ui {
class TextView;
}

class WithProtocolViewController : public ui::ViewController, public AgreementTextReceiver {
 public:
  WithProtocolViewController();

  // Set before the view loads.
  std::string text;
  std::shared_ptr<ui::TextView> textview;

  void setText(const std::string& agreement) override { text = agreement; }
  void viewDidLoad() override;

  // Pops the agreement.
  void showInfo();
  // Pushes a new withdrawal-card form (personal).
  void agree();
};
