// Registration of a wallet account, pushed on the sign-in stack by its
// registration link. The person types the mobile number, the login
// password twice, the text-message code sent to that number and,
// optionally, a referrer's number, and accepts the agreement; the screen
// checks the entries in a fixed order and sends "UserRegister". A
// registration does not sign in: the screen says so and returns to the
// root of its stack 2 seconds later. Main thread only.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/text_input.h"

namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace ui

class JXTextField;

class RegisterViewController : public OrinViewController, public ui::TextFieldDelegate {
 public:
  // Built from the interface file "RegisterViewController".
  RegisterViewController();

  std::shared_ptr<JXTextField> phoneTxt;
  std::shared_ptr<JXTextField> passwdTxt;
  std::shared_ptr<JXTextField> passwdTxt2;
  std::shared_ptr<JXTextField> macTxt;
  std::shared_ptr<JXTextField> recommentNo;
  // Selected: the passwords are shown.
  std::shared_ptr<ui::Button> showPasswdSwt;
  // Selected: the agreement is accepted.
  std::shared_ptr<ui::Button> agreeButton;
  std::shared_ptr<ui::Button> registerBtn;
  std::shared_ptr<ui::View> agreeBgView;
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::View> lineview;
  std::shared_ptr<ui::Label> xieyiLabel;
  std::shared_ptr<ui::Label> passwordLabel;
  std::shared_ptr<ui::ImageView> phoneImageView;
  std::shared_ptr<ui::ImageView> passwordImageView;
  std::shared_ptr<ui::ImageView> yzmImageView;
  // The tick shown while the agreement is accepted.
  std::shared_ptr<ui::ImageView> imageViewAgree;

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskPortrait; }

  // The submit button: the checks, then "UserRegister".
  void doRegister();
  // The show-password switch.
  void switchPasswordShow();
  // The agreement box.
  void agreeClicked();
  // The agreement link: the box is ticked and the agreement page pushed.
  void readAgreement();
  // Pops this screen, animated (the back button).
  void back();
  void gotoBackEx() override { back(); }
  // Pops to the root of the stack, animated (after a registration).
  void backToLogin();
  // Gives the field a 40 x 25 aspect-fit picture on its left, always shown.
  static void initLeftViewOfLoginTextField(ui::TextField& field, const char* imageName);

  // The return key: from the number on to the first password; accepted in
  // every field.
  bool textFieldShouldReturn(ui::TextField& field) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // The parsed "UserRegister" answer.
  void handleUserRegisterReq(const platform::Value& answer);
};
