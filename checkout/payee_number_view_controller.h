// The payee number check of the screens that pay someone by mobile number:
// the payee's number is typed twice (fields tagged 1300 and 1301, at most
// 11 characters each); whenever editing of either ends and the two agree
// on a mobile number, the payee's registered name is looked up on the
// payment server ("UserInfoQuery", transType "01") and shown. The next
// step checks the numbers and the amount again (an amount that can be
// paid as written: digits with at most two decimals, above zero, within
// the field's maximum) and asks for confirmation;
// "确定" fills the current order (by the screen) and hands it to the
// checkout. Messages are short-lived (showErrorMsg).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"

class MoneyTextField;
class NVPickContactsInfo;
namespace ui {
class Button;
class Control;
class Label;
}  // namespace ui

class PayeeNumberViewController : public OrinViewController,
                                  public ui::TextFieldDelegate,
                                  public ui::AlertViewDelegate {
 public:
  static constexpr int kFirstNumberTag = 1300;
  static constexpr int kSecondNumberTag = 1301;
  // A number field takes this many characters.
  static constexpr std::size_t kNumberLength = 11;
  static constexpr const char* kConfirmTitle = "友情提示";

  explicit PayeeNumberViewController(std::string nibName);

  std::shared_ptr<ui::TextField> recvPhoneTxt;
  std::shared_ptr<ui::TextField> recvPhoneTxt2;
  std::shared_ptr<ui::Label> receiveName;
  std::shared_ptr<MoneyTextField> moneyTxt;
  std::shared_ptr<ui::Button> nextBtn;

  // The message of the numbers' check when editing ends, in its order;
  // nothing when the numbers agree.
  static std::optional<std::string> numbersProblem(const std::string& first, const std::string& second);

  // The address-book picker: the chosen number goes into both fields and
  // the first field's end of editing runs.
  void pickAbClick(ui::Control& sender);
  // The checks of the next step, then the confirmation alert.
  void nextBtnClick(ui::Control& sender);

  // ---- Number fields ----
  // Only changes that start within the first 11 characters.
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;
  // The check and, when it passes, the name lookup.
  void textFieldDidEndEditing(ui::TextField& field) override;

  // "确定" on the confirmation fills the order and opens the checkout.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

  // The name lookup's answer.
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

 protected:
  // Tags the fields, makes the screen their delegate and styles the button;
  // the amount field takes at most `maxYuan`.
  void setUpPayeeFields(const std::string& maxYuan);
  // The gate before the lookup (none by default): false stops the end of
  // editing there.
  virtual bool lookupAllowed() { return true; }
  // A check of the screen's own after the amount's; nothing when it passes.
  virtual std::optional<std::string> ownNextStepProblem() { return std::nullopt; }
  // Fills the current order after the confirmation.
  virtual void fillOrder() = 0;
  // Sends the lookup of the second field's number.
  void sendNameLookup();
  // The signed-in user's number, empty when nobody is signed in.
  static std::string memberMobileNo();

 private:
  std::shared_ptr<NVPickContactsInfo> contactsPicker_;
};
