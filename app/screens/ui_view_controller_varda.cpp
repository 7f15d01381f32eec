/*
 * Builds bar buttons and applies a common look to controls for a given ui::ViewController. The bar
 * builders turn a VardaActions member pointer into a closure through screenAction, which finds the
 * screen again at tap time and calls its override. Pictures come from loadImage, and most button
 * frames follow from the picture's size. initRightBar and initLeftBar respect a NavItemProvider,
 * while the title and back builders and initVardaViewControllerEX write to the screen's own item.
 */
#include "app/screens/ui_view_controller_varda.h"

#include <functional>
#include <vector>

#include "app/widgets/jx_label.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_navigation_item_item.h"
#include "app/widgets/utils.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

namespace {

using Action = void (VardaActions::*)();

// Points between a bar button and its end of the bar, used on the left and on the right.
constexpr double kBarButtonMargin = 12;

void popScreen(ui::ViewController& screen) {
  if (auto nav = screen.navigationController()) nav->popViewController(true);
}

// Runs the screen's own action when it speaks VardaActions, else the
// default; nothing once the screen is gone.
std::function<void()> screenAction(ui::ViewController& screen, Action action) {
  // A screen without a shared owner yields an empty weak pointer here, and the button made from it
  // would never act, even if the screen gets an owner later.
  std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
  return [weak, action] {
    auto alive = weak.lock();
    if (!alive) return;
    // This casts sideways, from the screen's base class to the unrelated mix-in, so it has to be a
    // dynamic_cast; null means the screen does not derive from VardaActions. The call through the
    // member pointer is still virtual and reaches the screen's override.
    if (auto* actions = dynamic_cast<VardaActions*>(alive.get())) {
      (actions->*action)();
    } else if (action == &VardaActions::gotoBackEx) {
      // Going back is the one action whose default does something. The other defaults are empty,
      // so for them there is nothing to run here.
      popScreen(*alive);
    }
  };
}

// Adapts screenAction to controls, whose handlers receive the control. Bar items pass a different
// sender type, which is why initBackTitle wraps the closure itself.
ui::Control::Handler controlAction(ui::ViewController& screen, Action action) {
  return [run = screenAction(screen, action)](ui::Control&) { run(); };
}

// Names with their extension through the platform's loader, base names in
// the variant for the screen.
std::shared_ptr<const ui::Image> loadImage(std::string_view name) {
  // Null for an empty name lets initBackTitle switch to its fallback picture.
  if (name.empty()) return nullptr;
  // "button_right.png" is loaded under exactly that name, while "back" goes on to imageName.
  if (platform::text::hasSuffix(name, ".png") || platform::text::hasSuffix(name, ".jpg")) {
    return ui::Image::named(name);
  }
  return imageName(name);
}

double navigationBarWidth(ui::ViewController& screen) {
  if (auto nav = screen.navigationController()) {
    double width = nav->navigationBar()->frame().width();
    // A width of 0 would put the right button at a negative x, so the screen's width stands in for
    // it.
    if (width > 0) return width;
  }
  return ui::Device::current().screenBounds.width();
}

void applyBarTitleStyle(ui::Button& button) {
  button.setTitleFont(ui::Font::boldSystem(12));
  button.setTitleColor(ui::Color::whiteColor());
}

// What differs between right buttons. The tap runs action; actionName is only handed to addTarget
// beside it, so the two have to be changed together.
struct RightButtonLook {
  const char* normal;
  const char* selected;
  Action action;
  const char* actionName;
};

// The right bar button: sized to its picture, 12 points from the bar's
// right end, centred in the bar, acting on touch-down.
std::shared_ptr<ui::BarButtonItem> rightBarItem(ui::ViewController& screen,
                                                const std::string& title,
                                                const RightButtonLook& look) {
  auto normal = loadImage(look.normal);
  // Without the picture the button gets a default size, but the item is still made and set.
  ui::Size size = normal ? normal->size() : ui::Size{};
  // With a 320-point bar, 44 points high, and a 50 x 30 picture, x is 320 - 12 - 50 = 258 and y is
  // (44 - 30) / 2 = 7.
  auto button = std::make_shared<ui::Button>(
      ui::Rect{navigationBarWidth(screen) - kBarButtonMargin - size.width,
               (ui::kNavigationBarHeight - size.height) / 2, size.width, size.height});
  button->setBackgroundImage(normal);
  button->setBackgroundImage(loadImage(look.selected), ui::kStateHighlighted);
  button->setTitle(title);
  applyBarTitleStyle(*button);
  button->addTarget(&screen, look.actionName, ui::kTouchDown, controlAction(screen, look.action));
  return ui::BarButtonItem::withCustomView(button);
}

// Shared by initRightBar and initVardaViewControllerEX, so the text "下一步" has the same pictures
// and action in both.
const RightButtonLook kNextStepLook{"v2_right_item.png", "v2_right_item_selected.png",
                                    &VardaActions::nextStep, "nextStep"};

// Common body of setImgeButton and setBackgroundImageButton, which differ only in asBackground.
void configureButton(ui::Button& button, ui::Rect frame, std::string_view normal,
                     std::string_view highlighted, int tag,
                     const std::optional<std::string>& title, const ui::Color& titleColor,
                     const ui::Font& font, bool asBackground) {
  button.setFrame(frame);
  button.setTag(tag);
  if (asBackground) {
    button.setBackgroundImage(loadImage(normal));
    button.setBackgroundImage(loadImage(highlighted), ui::kStateHighlighted);
  } else {
    button.setImage(loadImage(normal));
    button.setImage(loadImage(highlighted), ui::kStateHighlighted);
  }
  // Without a title the button keeps the title, colour and font it had, which matters when it is
  // configured a second time. An empty string counts as a title and replaces the old one.
  if (title) {
    button.titleLabel()->setBackgroundColor(ui::Color::clear());
    button.setTitle(*title);
    button.setTitleColor(titleColor);
    button.setTitleFont(font);
  }
}

}  // namespace

void VardaActions::gotoBackEx() {
  // The mix-in does not know its screen, so it looks for the ViewController part of the same
  // object. An object without one does nothing.
  if (auto* screen = dynamic_cast<ui::ViewController*>(this)) popScreen(*screen);
}

ui::NavigationItem& navigationItemForBarButtons(ui::ViewController& screen) {
  if (auto* provider = dynamic_cast<NavItemProvider*>(&screen)) return provider->navItem();
  return screen.navigationItem();
}

void createTitle(ui::ViewController& screen) {
  const std::string& title = screen.title();
  if (title.empty()) return;
  // Measured in bold although the label draws the regular face, so the frame follows the bold
  // metrics.
  ui::Size size = ui::measureText(title, ui::Font::boldSystem(20));
  // Asking isViewLoaded first keeps this from touching view() before the view exists. For a width
  // of 320 and a title 100 wide, x becomes (320 - 100) / 2 = 110.
  double width = screen.isViewLoaded() ? screen.view()->bounds().width()
                                       : ui::Device::current().screenBounds.width();
  auto label = std::make_shared<ui::Label>(ui::Rect{(width - size.width) / 2,
                                                    (ui::kNavigationBarHeight - size.height) / 2,
                                                    size.width, size.height});
  label->setFont(ui::Font::system(20));
  label->setTextColor(ui::Color::whiteColor());
  label->setBackgroundColor(ui::Color::clear());
  label->setText(title);
  screen.navigationItem().setTitleView(label);
}

void initBackTitle(ui::ViewController& screen, std::string_view imageName) {
  auto image = loadImage(imageName);
  // Covers both an empty name and one that finds no picture.
  if (!image) image = loadImage("back");
  auto run = screenAction(screen, &VardaActions::gotoBackEx);
  auto item = NVBarButtonItem::withImage(image, ui::BarButtonItemStyle::Plain, "gotoBackEx:",
                                         [run](ui::BarButtonItem&) { run(); });
  setLeftItem(screen.navigationItem(), item);
}

void initBackItemWithImageName(ui::ViewController& screen, std::string_view imageName) {
  // The space stands first in the item list, so it lies at the outer edge and moves the button 8
  // points inwards.
  auto space = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FixedSpace);
  space->setWidth(8);
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 17});
  // The name has to come without its extension: "x" loads "x.png" and, while pressed, "x_a.png".
  // The added suffix also means that loadImage takes its platform branch here.
  std::string name(imageName);
  button->setBackgroundImage(loadImage(name + ".png"));
  button->setBackgroundImage(loadImage(name + "_a.png"), ui::kStateHighlighted);
  button->addTarget(&screen, "gotoBackEx:", ui::kTouchUpInside,
                    controlAction(screen, &VardaActions::gotoBackEx));
  auto item = NVBarButtonItem::withCustomView(button);
  item->setStyle(ui::BarButtonItemStyle::Done);
  screen.navigationItem().setLeftBarButtonItems({space, item});
}

void initRightBar(ui::ViewController& screen, const std::optional<std::string>& title) {
  // Looked up before the title check, so a provider's navItem() runs even when no button is made.
  ui::NavigationItem& item = navigationItemForBarButtons(screen);
  if (!title) return;
  static const RightButtonLook kOther{"button_right.png", "button_right_selected.png",
                                      &VardaActions::showInfo, "showInfo"};
  // The comparison is exact: "下一步" with an added blank gets the other look and calls showInfo.
  item.setRightBarButtonItem(
      rightBarItem(screen, *title, *title == "下一步" ? kNextStepLook : kOther));
}

void initLeftBar(ui::ViewController& screen, const std::optional<std::string>& title) {
  ui::NavigationItem& item = navigationItemForBarButtons(screen);
  if (!title) return;
  auto normal = loadImage("button_right.png");
  ui::Size size = normal ? normal->size() : ui::Size{};
  // The margin counts from the left end, so unlike rightBarItem this needs no bar width.
  auto button = std::make_shared<ui::Button>(ui::Rect{
      kBarButtonMargin, (ui::kNavigationBarHeight - size.height) / 2, size.width, size.height});
  button->setBackgroundImage(normal);
  button->setBackgroundImage(loadImage("button_right_selected.png"), ui::kStateHighlighted);
  button->setTitle(*title);
  applyBarTitleStyle(*button);
  button->addTarget(&screen, "leftBarButtonTapped", ui::kTouchUpInside,
                    controlAction(screen, &VardaActions::leftBarButtonTapped));
  setLeftItem(item, NVBarButtonItem::withCustomView(button));
}

void initVardaViewControllerEX(ui::ViewController& screen, const std::optional<std::string>& title,
                               const std::optional<std::string>& backtitle,
                               const std::optional<std::string>& rightbar) {
  // An absent title leaves the screen's title as it was, while an empty one overwrites it.
  if (title) screen.setTitle(*title);

  if (backtitle) {
    // The kit's back button, as this kind of bar item.
    auto button = Utils::backButtonWithName(*backtitle, &screen, "gotoBackEx:",
                                            controlAction(screen, &VardaActions::gotoBackEx))
                      ->customView();
    auto item = NVBarButtonItem::withCustomView(button);
    setLeftItem(screen.navigationItem(), item);
    item->setStyle(ui::BarButtonItemStyle::Done);
  } else {
    // Reached only when the back title is absent; an empty one still makes a button.
    screen.navigationItem().setHidesBackButton(true);
  }

  if (rightbar) {
    // Texts other than "下一步" get different pictures here than in initRightBar, though the same
    // action.
    static const RightButtonLook kAdd{"v2_right_add_normal.png", "v2_right_add_selected.png",
                                      &VardaActions::showInfo, "showInfo"};
    screen.navigationItem().setRightBarButtonItem(
        rightBarItem(screen, *rightbar, *rightbar == "下一步" ? kNextStepLook : kAdd));
  }
}

void setLabel(ui::Label& label, ui::Rect labfram, const std::string& text,
              const std::optional<ui::Color>& textColor, const ui::Font& font, bool shadow) {
  label.setFrame(labfram);
  label.setText(text);
  // Without a colour the label keeps its current one, so a label from createLabel stays with the
  // JXLabel default.
  if (textColor) label.setTextColor(*textColor);
  label.setFont(font);
  label.setBackgroundColor(ui::Color::clear());
  // Passing false does not remove a shadow set earlier; it only adds none.
  if (shadow) {
    label.setShadowColor(ui::Color::whiteColor());
    label.setShadowOffset({0, 2});
  }
}

std::shared_ptr<JXLabel> createLabel(ui::Rect frame, const std::string& text,
                                     const std::optional<ui::Color>& textColor,
                                     const ui::Font& font, bool shadow) {
  auto label = std::make_shared<JXLabel>();
  setLabel(*label, frame, text, textColor, font, shadow);
  return label;
}

void setImgeButton(ui::Button& button, ui::Rect frame, std::string_view normal,
                   std::string_view highlighted, int tag, const std::optional<std::string>& title,
                   const ui::Color& titlecoler, const ui::Font& font) {
  // True puts the pictures in the background slot.
  configureButton(button, frame, normal, highlighted, tag, title, titlecoler, font, true);
}

void setBackgroundImageButton(ui::Button& button, ui::Rect frame, std::string_view normal,
                              std::string_view highlighted, int tag,
                              const std::optional<std::string>& title,
                              const ui::Color& titlecoler, const ui::Font& font) {
  // False puts the pictures in the foreground slot; setImgeButton is the one that fills the
  // background.
  configureButton(button, frame, normal, highlighted, tag, title, titlecoler, font, false);
}

// The settings that are not parameters overwrite what the field had, so a screen that wants
// another font or return key sets it after this call.
void setTextInputProperty(ui::TextField& field, ui::BorderStyle borderStyle,
                          const std::string& placeholder, bool secureTextEntry,
                          ui::KeyboardType keyboardType) {
  field.setBorderStyle(borderStyle);
  field.setPlaceholder(placeholder);
  field.setSecureTextEntry(secureTextEntry);
  field.setKeyboardType(keyboardType);
  field.setFont(ui::Font::system(14));
  field.setBackgroundColor(ui::Color::clear());
  field.setReturnKeyType(ui::ReturnKeyType::Done);
  field.setClearButtonMode(ui::ViewMode::WhileEditing);
  field.setContentVerticalAlignment(ui::VerticalAlignment::Center);
}

void setScrollviewProperty(ui::ScrollView& scrollView, ui::Size size) {
  // Once a control inside the content has begun to track a touch, dragging does not turn that
  // touch into a scroll.
  scrollView.setCanCancelContentTouches(false);
  scrollView.setClipsToBounds(true);
  scrollView.setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);
  scrollView.setBackgroundColor(ui::Color::clear());
  scrollView.setScrollEnabled(true);
  scrollView.setContentSize(size);
}

std::shared_ptr<ui::AlertView> showMessage(ui::ViewController& screen, const std::string& message,
                                           const std::string& title,
                                           const std::string& leftButtonText,
                                           const std::string& rightButtonText) {
  // Locking the weak pointer gives null for a screen without a shared owner, where
  // shared_from_this would throw. The cast gives null for a screen that is no alert delegate. In
  // both cases the alert is shown without a delegate.
  auto delegate = std::dynamic_pointer_cast<ui::AlertViewDelegate>(screen.weak_from_this().lock());
  std::vector<std::string> others;
  // An empty right text gives an alert with the left button alone instead of a second, blank
  // button.
  if (!rightButtonText.empty()) others.push_back(rightButtonText);
  auto alert = std::make_shared<ui::AlertView>(title, message, delegate, leftButtonText,
                                               std::move(others));
  alert->show();
  return alert;
}

// Counting a null field as empty makes an unconnected outlet fail the check instead of being
// dereferenced.
bool checkEmpty(const std::shared_ptr<ui::TextField>& field) {
  return !field || field->text().empty();
}

namespace NSStringExtensions {

// Decodes first and checks the encoding afterwards. "e4bda0" gives three bytes that form one
// character; "e4bd" is valid hexadecimal but cuts that character short, so the result is empty. A
// caller cannot tell such a failure from an empty input.
std::string decodeFromHexidecimal(std::string_view hex) {
  auto bytes = platform::bytes::hexDecode(hex);
  if (!bytes) return {};
  std::string text = platform::bytes::toString(*bytes);
  return platform::text::isValidUtf8(text) ? text : std::string();
}

}  // namespace NSStringExtensions
