// The phone PIN screen: asks the card holder for the six-digit PIN when the
// reader did not take it. It presents itself over the application window's
// root screen in a navigation controller of its own and answers its caller
// exactly once: the six digits, or nothing when the user cancelled.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/text_input.h"
#include "readers/facade/reader_intents.h"

class PasswordInputViewController : public OrinViewController, public ui::TextFieldDelegate {
 public:
  static constexpr int kPinLength = 6;

  PasswordInputViewController();
  // A screen gone without having answered (dismissed from outside) answers
  // a cancel, so the waiting card read ends.
  ~PasswordInputViewController() override;

  // Creates the screen with the result to call and shows it (from any
  // thread; the showing runs on the main thread and the caller waits for
  // it). Without a window to show it over, the answer is a cancel at once.
  static void initWithPasswordResult(PasswordResult cardPasswordResult);

  // The PIN field (secure, digits), from the interface file.
  std::shared_ptr<ui::TextField> psdTextField;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Cancel: answers nothing (a cancel) and closes the screen.
  void leftAction();
  // Done: six characters answer the PIN and close the screen; anything
  // else shows the field's placeholder as a "提示" alert and stays.
  void rightAction();

  // The PIN field's edits: more than six characters are refused silently,
  // anything but the digits 0 to 9 with the alert "禁止输入非法字符".
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;

 private:
  // Calls the stored result once and forgets it.
  void answer(std::optional<std::string> pin);

  PasswordResult cardPasswordResult_;
};
