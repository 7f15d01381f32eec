// The real-name registration form: real name, 18-character identity
// number and e-mail address, sent with "UserUpdateInfo". Two entries use
// it:
// - withdrawal (`isGetCash` true, titled "提款到银行账户"): it first asks
//   "QueryUserCash" whether the user is registered already; a registered
//   user is taken on to the withdrawal card list 0.4 s later and never sees
//   the form; anyone else sees it, and a registration leads to the card
//   list too;
// - verification (`isGetCash` false, titled "实名认证" by the security
//   centre): the form shows at once and a registration leads on to the
//   identity-photo upload.
// The form is editable while the real-name status is "0" or "4" and
// locked otherwise, decided on every appearance. Delayed steps act only
// while the screen is still on its navigation stack. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"

namespace ui {
class Button;
class Label;
class ScrollView;
class Toolbar;
}  // namespace ui

class JXLabel;
class JXTextField;
class LongNumberField;

class WithdrawUserInfoViewController : public OrinViewController,
                                       public ui::TextFieldDelegate,
                                       public ui::PickerViewDataSource,
                                       public ui::PickerViewDelegate {
 public:
  // Built from the interface file "WithdrawUserInfoViewController"; titled
  // "提款到银行账户", the withdrawal entry. The opener may change both.
  WithdrawUserInfoViewController();

  // True: the withdrawal entry; false: the verification entry.
  bool isGetCash = true;
  // The account type: 0 personal (the only one offered).
  int type = 0;
  // Which list the picker shows: 0 account types, 1 identity types.
  int currentPickerType = 0;
  // The identity types: [{name "身份证", code "01"}].
  platform::Value cardTypes = platform::Value::array();
  // The bottom picker panel and its picker, made on first use.
  std::shared_ptr<ui::View> dateView;
  std::shared_ptr<ui::PickerView> datePicker;

  // The personal panel.
  std::shared_ptr<ui::View> usrView;
  std::shared_ptr<ui::TextField> realNameTxt;
  // The identity number that is checked, sent and stored.
  std::shared_ptr<JXTextField> usrCardNoField;
  // Its placeholder is the message for an empty identity number.
  std::shared_ptr<LongNumberField> certPidTxt;
  std::shared_ptr<ui::TextField> emailTxt;
  std::shared_ptr<JXLabel> usrCardNoTextField;
  // The enterprise panel, always hidden.
  std::shared_ptr<ui::View> cpyView;
  std::shared_ptr<ui::Label> cpyCardType;
  std::shared_ptr<ui::Label> accountTypeLabel;
  // The agreement tick box.
  std::shared_ptr<ui::Button> checkButton;
  std::shared_ptr<ui::Button> nextBtn;
  std::shared_ptr<ui::ScrollView> mainScrl;
  // Shown while the person may still register.
  std::shared_ptr<ui::View> buttomView;
  // Shown instead once the status no longer allows it.
  std::shared_ptr<ui::View> buttom2View;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- Layout actions ----
  void showUsrType();
  void showCardType();
  // Toggles the sender's selected state (the agreement tick box).
  void check(ui::Control& sender);
  // Ticks the box and opens the withdrawal agreement.
  void read();
  // The checks, then "UserUpdateInfo".
  void nextBtnClick();
  // The checks of name and number, then the real-name status screen.
  void checkRealName();
  void cancelSelectDate();
  void confirmDate();

  // Sends "QueryUserCash".
  void refresh();
  void requestUserInfo();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void requestFailed(const std::shared_ptr<net::Request>& request) override;
  bool respondsToRequestFailed() const override { return true; }
  void handleQueryUserCash(const platform::Value& answer);
  void handleUserUpdateInfo(const platform::Value& answer);
  // Replaces this screen by the withdrawal card list.
  void showList();

  // The picker panel: made on first use, then shown.
  void showDatePicker();
  // Moves the panel in or out, in 0.5 s.
  void showSelectView(bool show);

  int numberOfComponentsInPickerView(ui::PickerView& picker) override;
  int pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) override;
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView& picker, int row,
                                                               int component) override;

  // The return key moves on from the name to the number and from the
  // number to the e-mail address, 0.1 s later; always accepted.
  bool textFieldShouldReturn(ui::TextField& field) override;

  // The withdrawal agreement, with the edition's name filled in.
  static std::string agreementText();

 private:
  // "网络错误，请稍后重试", and the screen goes 2 s later.
  void failedRequest();
  // The checks shared by submitting and checking; the message of the first
  // failure, with `wrongLength` for a number that is not 18 long.
  std::optional<std::string> identityProblem(const std::string& wrongLength) const;
  void setFieldsEnabled(bool enabled);
};
