// The mobile top-up "手机充值": the number to top up, typed twice (or taken
// from the address book or the signed-in user's own), and an amount from
// the list "PhoneCharge" of DataList.plist; the checked order goes to the
// checkout, paid by card or from the balance. The screen sends nothing of
// its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/text_input.h"
#include "services/top_ups/amount_list_picking.h"

class NVPickContactsInfo;
namespace ui {
class Button;
class Control;
class ScrollView;
}  // namespace ui

class PhoneViewController : public OrinViewController,
                            public AmountListPicking,
                            public ui::TextFieldDelegate {
 public:
  static constexpr const char* kMerchantId = "0001000001";
  static constexpr const char* kProductId = "0000000000";
  static constexpr const char* kMerchantName = "手机充值";
  // The control that opens the amount picker.
  static constexpr int kAmountRowTag = 101;
  // Typing stops once a number field holds this many bytes.
  static constexpr std::size_t kNumberBytes = 11;

  PhoneViewController();

  std::shared_ptr<ui::TextField> czPhoneNumber;
  std::shared_ptr<ui::TextField> czPhoneNumber2;
  std::shared_ptr<ui::ScrollView> scroll;
  std::shared_ptr<ui::View> back;
  std::shared_ptr<ui::Button> submitBtn;

  void viewDidLoad() override;

  // The amount row (tag 101) opens the amount picker; other tags nothing.
  void buttonClick(ui::Control& sender);
  void nextClick(ui::Control& sender);
  // The address book's number into both fields.
  void pickAbClick(ui::Control& sender);
  // The signed-in user's own number into both fields.
  void pickSelf(ui::Control& sender);
  // The checks in their order, then the order to the checkout.
  void nextStep() override;

  // ---- The number fields ----
  // A change is taken while the field holds fewer than 11 bytes, and the
  // backspace key (a range of one character) always.
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

  // The message of the first check that fails, in their order; nothing
  // when the numbers pass.
  static std::optional<std::string> numbersProblem(const std::string& number, const std::string& again);

 private:
  std::shared_ptr<NVPickContactsInfo> contactsPicker_;
};
