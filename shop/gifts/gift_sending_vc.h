// "免费送礼包": the signed-in user sends a gift pack, a sum of money for
// another mobile number, with one of twelve designs and a wish. The number
// is typed twice (or taken from the user's own number or the address
// book); as soon as both agree the recipient's real name is looked up
// ("UserInfoQuery"). After a confirmation the screen fills the shared order
// and hands it to the checkout.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"

class MoneyTextField;
class NVPickContactsInfo;

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
}  // namespace ui

class GiftSendingVC : public OrinViewController,
                      public ui::TextFieldDelegate,
                      public ui::TextViewDelegate,
                      public ui::ScrollViewDelegate,
                      public ui::AlertViewDelegate {
 public:
  // The wish's length limit, in UTF-16 units.
  static constexpr std::size_t kWishLimit = 70;
  // The designs of the design panel, numbered 0 to 11.
  static constexpr int kDesignCount = 12;
  static constexpr double kPanelHeight = 200;
  static constexpr const char* kMerchantId = "0002000007";
  static constexpr const char* kProductId = "0000000005";
  // The design code before any choice: design 9's number, not a code of
  // the "BlessType" list; a pack without a listed code is shown with
  // design 9's picture and wish.
  static constexpr const char* kStartingDesignCode = "9";

  GiftSendingVC();

  // The layout of the main screen: "GiftSendingVC5s" on the 4-inch screen
  // (scale 2, 568 points high), else "GiftSendingVC".
  static std::string layoutName();
  // The wish as kept: its first 70 UTF-16 units, without the broken half
  // of a character that the limit would split.
  static std::string wishWithinLimit(const std::string& wish);

  // The design code of the chosen design; kStartingDesignCode before any
  // choice.
  std::string blessType;
  // The next scroll movement of the form sends the design panel away.
  bool isHide = false;

  std::shared_ptr<ui::TextField> txtFeildMobile1;
  std::shared_ptr<ui::TextField> txtFeildMobile2;
  std::shared_ptr<ui::Label> labelReceiver;
  std::shared_ptr<MoneyTextField> txtFieldMoney;
  std::shared_ptr<ui::TextView> txtViewGiftWords;
  std::shared_ptr<ui::View> viewBackofTxtView;
  std::shared_ptr<ui::ImageView> imageView;
  std::shared_ptr<ui::Button> btnChooseGift;
  std::shared_ptr<ui::Button> btnSendGift;
  std::shared_ptr<ui::Button> btnMobile1;
  std::shared_ptr<ui::Button> btnMobile2;
  std::shared_ptr<ui::ScrollView> createPaySv;
  // The design panel, built by the screen.
  std::shared_ptr<ui::View> giftsView;

  void viewDidLoad() override;

  // The design panel comes up from the bottom.
  void chooseClicked(ui::Control& sender);
  // A design button (its tag is the design number): the design, its code
  // and its proposed wish are taken, and the panel goes.
  void btnClicked(ui::Control& sender);
  // The user's own number into both fields, then the recipient check.
  void pickSelf(ui::Control& sender);
  // A number from the address book into both fields, then the check.
  void pickAbClick(ui::Control& sender);
  // Checks the form and asks for confirmation.
  void nextBtnClick(ui::Control& sender);
  // One tap on the form ends the editing of its fields.
  void SingleTap();

  // The number fields: the recipient check and the name look-up when one
  // of them loses the keyboard.
  void textFieldDidEndEditing(ui::TextField& field) override;
  // The wish: Return ends the editing instead of breaking the line; the
  // text is kept within its limit after every change.
  bool textViewShouldChangeTextInRange(ui::TextView& view, ui::Range range,
                                       const std::string& replacement) override;
  void textViewDidChange(ui::TextView& view) override;
  void textViewDidEndEditing(ui::TextView& view) override;
  // The form's scrolling moves the design panel and shows the send button.
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;
  // "确定" of the confirmation fills the order and hands it to the checkout.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
  // The answer of "UserInfoQuery": the recipient's name, or "--".
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

 private:
  void buildDesignPanel();
  void movePanel(double y);
  // The recipient check after `field` lost the keyboard.
  void checkRecipient(ui::TextField& field);
  void handOff();

  std::shared_ptr<NVPickContactsInfo> picker_;
};
