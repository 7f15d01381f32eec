// The login-password field with its own keypad: it never shows the
// phone's keyboard. Each time it draws (when it comes on screen, and
// before it takes the focus anew) it builds a keypad of 320 x 216 points
// and makes it its input view: a digit pad whose ten digits stand in a new
// random order on every build, a letter pad with a shift key, a symbol pad,
// a segment bar switching between the three, and a confirm key. Character
// keys append their title to the text and "清除" removes the last
// character; the text is the plain password, which only the request road
// encrypts. After every key that changes the text the field sends its
// editing-changed event, so that screens can follow the password as it is
// typed. It holds a login password, so it shows its characters masked
// from the start, wherever a layout places it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/text_input.h"

namespace ui {
class Button;
class View;
}  // namespace ui

class SecurityPasswordField : public ui::TextField {
 public:
  // Key tags.
  static constexpr int kCharacterKeyTag = 10;
  static constexpr int kClearKeyTag = 999;
  static constexpr int kConfirmKeyTag = 998;
  static constexpr int kShiftKeyTag = 990;
  static constexpr int kNumbersPadTag = 101;
  static constexpr int kCharactersPadTag = 102;
  static constexpr int kSignsPadTag = 103;
  static constexpr int kNumbersSegmentTag = 201;
  static constexpr int kCharactersSegmentTag = 202;
  static constexpr int kSignsSegmentTag = 203;
  static constexpr int kSegmentIndicatorTag = 300;
  static constexpr int kFirstSeparatorTag = 501;
  static constexpr int kSecondSeparatorTag = 502;

  SecurityPasswordField();
  explicit SecurityPasswordField(ui::Rect frame);
  ~SecurityPasswordField() override;

  // Builds a new keypad (the digits shuffled anew) and installs it as the
  // input view. The text stays.
  void drawRect(ui::Rect rect);

  // A key of the keypad was tapped (touch-up-inside): by its tag.
  void keyClicked(ui::Button& key);
  // A segment button was tapped: its pad shows.
  void changeSegment(ui::Button& segment);

  // Becomes first responder as a text field does (drawing first when it
  // is not yet the first responder) and from then on resigns whenever its
  // editing ends. Answers true.
  bool becomeFirstResponder() override;
  void didMoveToWindow() override;

  // The views of the current keypad; none before the first draw.
  const std::shared_ptr<ui::View>& keypad() const { return keypad_; }
  const std::shared_ptr<ui::View>& btnSection() const { return btnSection_; }
  const std::shared_ptr<ui::View>& returnSection() const { return returnSection_; }
  const std::shared_ptr<ui::View>& segSection() const { return segSection_; }
  const std::shared_ptr<ui::View>& numbersPad() const { return numbersPad_; }
  const std::shared_ptr<ui::View>& charactersPad() const { return charactersPad_; }
  const std::shared_ptr<ui::View>& signsPad() const { return signsPad_; }

  std::string kind() const override { return "SecurityPasswordField"; }

 private:
  std::shared_ptr<ui::View> makeDigitStylePad(int tag, const std::vector<std::string>& rows,
                                              bool hidden);
  std::shared_ptr<ui::View> makeCharactersPad();
  std::shared_ptr<ui::View> makeSegmentBar();
  std::shared_ptr<ui::Button> makeKey(ui::Rect frame, const std::string& title, int tag,
                                      int leftCap);
  void replaceText(std::string text);

  std::shared_ptr<ui::View> keypad_;
  std::shared_ptr<ui::View> btnSection_;
  std::shared_ptr<ui::View> returnSection_;
  std::shared_ptr<ui::View> segSection_;
  std::shared_ptr<ui::View> numbersPad_;
  std::shared_ptr<ui::View> charactersPad_;
  std::shared_ptr<ui::View> signsPad_;
  bool resignsOnEndEditing_ = false;
};

// Makes "SecurityPasswordField" available to interface files. Safe to call
// more than once.
void registerSecurityPasswordFieldViewKind();
