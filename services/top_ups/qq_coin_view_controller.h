// The Q-coin top-up "Q币充值": a QQ number typed twice and a count of Q
// coins (one yuan each, at most 100); paid by card or from the balance.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"

class NumberTextField;
namespace ui {
class Button;
class Control;
}  // namespace ui

class QQCoinViewController : public OrinViewController {
 public:
  static constexpr const char* kMerchantId = "0003000001";
  static constexpr const char* kProductId = "0000000000";
  static constexpr const char* kLargestQQ = "8888888888888";
  static constexpr const char* kMostCoins = "100";

  QQCoinViewController();

  std::shared_ptr<NumberTextField> QQTextField;
  std::shared_ptr<NumberTextField> QQ2TextField;
  std::shared_ptr<NumberTextField> qBNumTextField;
  std::shared_ptr<ui::Button> nextBtn;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The checks, then the order to the checkout.
  void doAction(ui::Control& sender);
};
