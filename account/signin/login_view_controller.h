// The sign-in screen. The application delegate presents it in a navigation
// stack of its own whenever a session is needed. The person types the
// mobile number and the login password; the screen checks both, sends
// "UserLogin", stores the session, asks for new notices and messages and
// for the user information, and closes once that information has arrived;
// then the waiting sign-in callback runs. Registration and password
// recovery are pushed on its stack.
//
// It is a plain screen, not a base screen of the application: its waiting
// state is the shared progress indicator of MsgHelp, and its messages are
// alerts "提示" with the button "知道了". Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/value_fwd.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "server/py_conn_request_target.h"

namespace ui {
class Button;
class ImageView;
}  // namespace ui

class LoginViewController : public ui::ViewController,
                            public PyConnRequestTarget,
                            public ui::TextFieldDelegate,
                            public ui::AlertViewDelegate {
 public:
  // Built from the interface file "LoginViewController".
  LoginViewController();

  // Whether the stack's navigation bar was hidden when the screen loaded;
  // each appearance restores that.
  bool hideNavBar = false;

  std::shared_ptr<ui::ImageView> logoImage;
  std::shared_ptr<ui::TextField> accountTextField;
  std::shared_ptr<ui::TextField> passwordTextField;
  std::shared_ptr<ui::Button> submitBtn;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // The close button: the waiting sign-in callback runs with whatever
  // session is stored (an empty one when nobody is signed in), then the
  // sign-in stack closes, animated.
  void leftAction();
  // The registration link: pushes "RegisterViewController".
  void registAction();
  // The password-recovery link: pushes "FindPasswordViewController".
  void findPasswordAction();
  // The sign-in button and the return key: checks, then "UserLogin".
  void loginAction();

  // The return key of either field signs in.
  bool textFieldShouldReturn(ui::TextField& field) override;
  // When a check alert closes, the field it is about takes the focus.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // The parsed "UserLogin" answer.
  void handleUserLoginReq(const platform::Value& answer);

  std::shared_ptr<ui::View> targetView() override { return view(); }

 private:
  // Closes the sign-in stack at once; when it has gone, the indicator
  // stops and the waiting sign-in callback runs.
  void closeSignedIn();
  bool closing_ = false;
};
