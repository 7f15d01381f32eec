// Password recovery, second step: the new password twice on the secure
// keypad, with a strength meter that follows the first field key by key
// (the keypad raises the field's editing-changed event after every key),
// then "RetrievePassword" with what the first step collected. After a
// success the stack returns to the sign-in screen. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/color.h"
#include "platform/ui/text_input.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

class SecurityPasswordField;

class ResetPasswordViewController : public OrinViewController, public ui::TextFieldDelegate {
 public:
  // The meter's levels.
  struct StrengthLevel {
    const char* text;
    ui::Color color;
    double x;
  };
  static const StrengthLevel kStrengthLevels[3];

  // Built from the interface file "ResetPasswordViewController".
  ResetPasswordViewController();

  // Handed over by the first step.
  std::string phoneNo;
  std::string cardNo;
  std::string nameTxt;
  std::string macTxt;

  std::shared_ptr<SecurityPasswordField> psdField1;
  std::shared_ptr<SecurityPasswordField> psdField2;
  std::shared_ptr<ui::View> strongCheckBar;
  std::shared_ptr<ui::Label> strongCheckLabel;
  std::shared_ptr<ui::View> level1View;
  std::shared_ptr<ui::View> level2View;
  std::shared_ptr<ui::View> level3View;
  std::shared_ptr<ui::Button> nextBtn;

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskPortrait; }

  // The first field changed: the meter shows the strength of its text.
  void checkPassword(ui::TextField& field);
  // How many of the four classes (digits, upper-case, lower-case, others)
  // the text uses.
  static int checkStrong(const std::string& text);
  // The class bit of one character: 1 digit, 2 upper-case, 4 lower-case,
  // 8 anything else.
  static int charMode(unsigned char c);
  // Set bits among the lowest four.
  static int bitTotal(int bits);

  // The submit button: the checks, then "RetrievePassword".
  void confirm();
  // Pops this screen, animated.
  void back();
  void gotoBackEx() override { back(); }

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleRetrievePassword(const platform::Value& answer);
};
