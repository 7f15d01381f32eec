// The instant collection "即收款": a form of the amount, the payer's mobile
// number and a memo, with its input checks. A valid form is kept as it was
// checked; nothing is sent for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"

namespace ui {
class Button;
class Control;
class TextField;
class View;
}  // namespace ui

class ReceiptViewController : public OrinViewController, public ui::AlertViewDelegate {
 public:
  // A form that passed the checks.
  struct Collection {
    std::string amount;  // yuan, as typed, without a leading "¥"
    std::string payerMobileNo;
    std::string memo;
    bool operator==(const Collection&) const = default;
  };

  ReceiptViewController();

  std::shared_ptr<ui::TextField> phoneTxt;
  std::shared_ptr<ui::TextField> moneyTxt;
  std::shared_ptr<ui::TextField> memoTxt;
  std::shared_ptr<ui::Button> submitBtn;
  std::shared_ptr<ui::View> bgview;

  // The message of the form's first failing check, in the checks' order;
  // nothing for a valid form.
  static std::optional<std::string> formProblem(const std::string& amount, const std::string& payer);

  void viewDidLoad() override;
  void nextBtnClick(ui::Control& sender);
  // The checks: the first failure in the alert "提示"; a valid form is kept.
  void nextStep() override;

  // The last form that passed.
  const std::optional<Collection>& checkedForm() const { return checked_; }

 private:
  std::optional<Collection> checked_;
};
