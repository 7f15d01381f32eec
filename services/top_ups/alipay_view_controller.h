// The Alipay account top-up "支付宝充值": the account typed twice (alike,
// letter case included) and an amount from the list "AliCharge" of
// DataList.plist (the amount picker of AmountListPicking); the order goes to the checkout, paid by card or from
// the balance. The screen sends nothing of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/text_input.h"
#include "services/top_ups/amount_list_picking.h"

namespace ui {
class Button;
class Control;
class ScrollView;
}  // namespace ui

class AlipayViewController : public OrinViewController,
                             public AmountListPicking,
                             public ui::TextFieldDelegate {
 public:
  static constexpr const char* kMerchantId = "0001000002";
  static constexpr const char* kProductId = "0000000000";
  static constexpr const char* kMerchantName = "支付宝充值";
  // The control that opens the amount picker.
  static constexpr int kAmountRowTag = 101;

  AlipayViewController();

  std::shared_ptr<ui::TextField> alipayNoTextField;
  std::shared_ptr<ui::TextField> alipayNoConfirmTextField;
  std::shared_ptr<ui::ScrollView> scroll;
  std::shared_ptr<ui::View> back;
  std::shared_ptr<ui::Button> submitBtn;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The amount row (tag 101) opens the amount picker; other tags nothing.
  void buttonClick(ui::Control& sender);
  void nextClick(ui::Control& sender);
  // Pushes the registration.
  void registButtonAction(ui::Control& sender);
  // The two checks, then the order to the checkout.
  void nextStep() override;

  // ---- The account fields ----
  // A blank typed alone is refused; anything else is taken.
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;
  bool textFieldShouldReturn(ui::TextField& field) override;
};
