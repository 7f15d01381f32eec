// The card-not-present form "无卡支付": the cardholder's mobile number,
// name and identity number, the card number (shown in groups of four
// digits) and, for a credit card, the CVN2 and the expiry, for a debit card
// the card password. Confirming encrypts the card text under the
// card-not-present key and hands it to the checkout, which sends the
// payment; the password never leaves the form outside the encrypted text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/text_input.h"

namespace ui {
class Button;
class Control;
class Label;
class ScrollView;
class SegmentedControl;
}  // namespace ui

class HXNoCardViewController : public OrinViewController, public ui::TextFieldDelegate {
 public:
  // Receives the encrypted card text (Base64).
  using PayInfo = std::function<void(const std::string& cardInfo)>;

  // The card kinds of `cardTypeValue`.
  static constexpr std::int32_t kCreditCard = 2;
  static constexpr std::int32_t kDebitCard = 1;
  // The most the card number field holds: 20 characters (digits, as the
  // confirmation checks), shown in five groups of four.
  static constexpr std::size_t kCardNumberCharacters = 20;

  HXNoCardViewController();

  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::TextField> teleNo;
  std::shared_ptr<ui::TextField> name;
  std::shared_ptr<ui::TextField> identification;
  std::shared_ptr<ui::TextField> password;
  std::shared_ptr<ui::TextField> CVN2;
  std::shared_ptr<ui::Label> CVN2Label;
  std::shared_ptr<ui::TextField> validity;
  std::shared_ptr<ui::Button> nextBtn;
  std::shared_ptr<ui::SegmentedControl> cardType;
  std::shared_ptr<ui::TextField> cardNo;
  std::int32_t cardTypeValue = kCreditCard;

  // Stores the callback that gets the encrypted card text (once).
  void setHxNoCardPayInfo(PayInfo payInfo) { hxNoCardPayInfo_ = std::move(payInfo); }

  void viewDidLoad() override;
  // Segment 0 credit card (CVN2 and expiry), segment 1 debit card (password).
  void segmentAction(ui::Control& sender);
  // The field being edited lets go of the keyboard.
  void foldKeyboard();
  // Confirm: the checks in order, then the encrypted card text to the
  // callback and the form pops; a failed check or a card text the key
  // cannot take shows a short message and the form stays.
  void nextStep() override;

  // Nothing but digits once the blanks are gone.
  static bool decimalCheck(const std::string& text);

  void textFieldDidBeginEditing(ui::TextField& field) override;
  // Other fields take every change. The card number takes a change
  // (typed anywhere, pasted, a selection replaced, a deletion) made on its
  // characters without the blanks, then grouped by four again, the caret
  // after what came in (or where the deletion was); a deletion of a blank
  // takes the character before it too. A change that would leave more
  // than kCardNumberCharacters is refused whole: a pasted number too long
  // is not cut. A line end ends the editing.
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

 private:
  // The card text of the form's card kind, before encryption.
  std::string cardText() const;

  PayInfo hxNoCardPayInfo_;
};
