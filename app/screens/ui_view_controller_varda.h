// The set-up every screen uses in its view-loading step: the title label,
// the back button, the right and left bar buttons, the house style of
// labels, buttons, fields and scroll views, the two-button message box
// and the empty-field check. They work on any ui::ViewController.
//
// The bar buttons call actions a screen may override. A C++ class cannot
// gain overridable members from outside, so those actions live in the
// mix-in VardaActions: a screen that derives from it (OrinViewController
// does) gets its overrides called; any other screen gets the default
// behaviour. The buttons hold the screen weakly and do nothing once it is
// gone. A screen that wants its buttons on another navigation item than its
// own derives from NavItemProvider.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace ui {
class AlertView;
class Button;
class Label;
class NavigationItem;
class ScrollView;
class TextField;
class ViewController;
enum class BorderStyle;
enum class KeyboardType;
}  // namespace ui

class JXLabel;

// The actions of the bar buttons, with their defaults.
class VardaActions {
 public:
  virtual ~VardaActions() = default;
  // The back buttons: pops the screen, animated.
  virtual void gotoBackEx();
  // The right button "下一步": nothing.
  virtual void nextStep() {}
  // Any other right button: nothing.
  virtual void showInfo() {}
  // The left button of initLeftBar: nothing.
  virtual void leftBarButtonTapped() {}
};

// The navigation item a screen's bar buttons decorate instead of its own.
class NavItemProvider {
 public:
  virtual ~NavItemProvider() = default;
  virtual ui::NavigationItem& navItem() = 0;
};

// The screen's navItem when it provides one, else its own navigation item.
ui::NavigationItem& navigationItemForBarButtons(ui::ViewController& screen);

// Bar set-up. --------------------------------------------------------------

// With a title: a label of it (system 20 pt, white on clear, sized as the
// title in bold 20 pt, centred in the screen's width and a 44-point bar)
// becomes the navigation item's title view. Nothing without a title.
void createTitle(ui::ViewController& screen);

// The left item: the named image ("back" when the name gives none) in a
// plain NVBarButtonItem that goes back (gotoBackEx).
void initBackTitle(ui::ViewController& screen, std::string_view imageName);

// The left items: an 8-point space and a 20 x 17 button with the pictures
// "<name>.png" and "<name>_a.png" that goes back (gotoBackEx), style done.
void initBackItemWithImageName(ui::ViewController& screen, std::string_view imageName);

// The right button: "下一步" calls nextStep, any other text showInfo, on
// touch-down. Nothing without a text.
void initRightBar(ui::ViewController& screen, const std::optional<std::string>& title);

// The left button with the text, calling leftBarButtonTapped on
// touch-up-inside. Nothing without a text.
void initLeftBar(ui::ViewController& screen, const std::optional<std::string>& title);

// The buttons above hold the screen weakly: set them up once the screen is
// owned by a std::shared_ptr (in viewDidLoad, or after making it).

// Title, back button with text and right button of a screen already made
// with its interface file (the screen's constructor takes the file's name).
// A back title of 5 characters or more shows its first 3 and "..."; without
// one the system back button is hidden.
void initVardaViewControllerEX(ui::ViewController& screen, const std::optional<std::string>& title,
                               const std::optional<std::string>& backtitle,
                               const std::optional<std::string>& rightbar);

// Makes the screen, from the interface file when a name is given (T is
// constructible from the file's name) or plainly, and sets it up as above.
template <class T>
std::shared_ptr<T> initVardaViewControllerEX(const std::optional<std::string>& title,
                                             const std::optional<std::string>& backtitle,
                                             const std::optional<std::string>& nibName,
                                             const std::optional<std::string>& rightbar) {
  auto screen = nibName ? std::make_shared<T>(*nibName) : std::make_shared<T>();
  initVardaViewControllerEX(*screen, title, backtitle, rightbar);
  return screen;
}

// Control configuration. -----------------------------------------------------

// Frame, text, the colour when given, font, clear background; with
// `shadow` a white shadow 2 points down.
void setLabel(ui::Label& label, ui::Rect labfram, const std::string& text,
              const std::optional<ui::Color>& textColor, const ui::Font& font, bool shadow);
// The same on a new JXLabel.
std::shared_ptr<JXLabel> createLabel(ui::Rect frame, const std::string& text,
                                     const std::optional<ui::Color>& textColor,
                                     const ui::Font& font, bool shadow);

// Frame, tag and the two pictures as background images; with a title also
// the title on clear, its colour and font.
void setImgeButton(ui::Button& button, ui::Rect frame, std::string_view normal,
                   std::string_view highlighted, int tag, const std::optional<std::string>& title,
                   const ui::Color& titlecoler, const ui::Font& font);
// The same with the pictures as the button's foreground images.
void setBackgroundImageButton(ui::Button& button, ui::Rect frame, std::string_view normal,
                              std::string_view highlighted, int tag,
                              const std::optional<std::string>& title,
                              const ui::Color& titlecoler, const ui::Font& font);

// Border, placeholder, secure entry and keyboard, plus system 14 pt, clear
// background, return key "done", clear button while editing, text centred
// vertically.
void setTextInputProperty(ui::TextField& field, ui::BorderStyle borderStyle,
                          const std::string& placeholder, bool secureTextEntry,
                          ui::KeyboardType keyboardType);

// Touches not cancellable, clipped, white indicators, clear background,
// scrolling on, the content size.
void setScrollviewProperty(ui::ScrollView& scrollView, ui::Size size);

// An alert delegated to the screen (when it is an alert delegate), the
// left text as cancel button and the right text as the other button.
std::shared_ptr<ui::AlertView> showMessage(ui::ViewController& screen, const std::string& message,
                                           const std::string& title,
                                           const std::string& leftButtonText,
                                           const std::string& rightButtonText);

// YES for no field or an empty text; blanks count as content.
bool checkEmpty(const std::shared_ptr<ui::TextField>& field);

namespace NSStringExtensions {
// The text whose UTF-8 bytes the hexadecimal digits spell ("e4bda0" ->
// "你"); the empty text for an odd count, a non-hex digit or bytes that are
// not UTF-8.
std::string decodeFromHexidecimal(std::string_view hex);
}  // namespace NSStringExtensions
