// The account-balance payment screen: the user types the login password
// and the text-message code sent to the user's own number; confirming
// hands both to the checkout, which sends the payment, and pops.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"

namespace ui {
class Button;
class Control;
class Label;
class TextField;
}  // namespace ui

class AccountPayViewController : public OrinViewController {
 public:
  // Receives the password and the code.
  using PayInfo = std::function<void(const std::string& password, const std::string& code)>;

  AccountPayViewController();

  std::shared_ptr<ui::Label> orderIdLabel;
  std::shared_ptr<ui::Label> amountLabel;
  std::shared_ptr<ui::Label> blanceAmountLabel;
  std::shared_ptr<ui::TextField> psdInputTextField;
  std::shared_ptr<ui::TextField> smsCodeTextField;
  std::shared_ptr<ui::Button> nextBtn;

  // Stores the callback that gets the password and the code (once).
  void getPayInfo(PayInfo payInfo) { payInfo_ = std::move(payInfo); }

  void viewDidLoad() override;
  // Confirm: an empty field shows its placeholder; otherwise the password
  // and the code go to the callback and the screen pops.
  void nextBtnAction(ui::Control& sender);

 private:
  PayInfo payInfo_;
};
