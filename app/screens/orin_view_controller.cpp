/*
 * Gives screens a common base: look, orientation, indicators, text boxes, help, list lookup, the
 * order hand-off and date conversion. Two kinds of indicator run side by side: the shared one in
 * loaddingView, made on first request and dropped by removeLoadding or viewDidUnload, and
 * throwaway text boxes that remove themselves. Leaving is detected in viewDidDisappear, which
 * looks at the navigation stack and then runs the calls collected by whenLeft. The help button
 * leads through loadHelp to the page at the end, which reads its text from the key handed to it
 * before it is pushed.
 */
#include "app/screens/orin_view_controller.h"

#include <algorithm>
#include <utility>

#include "app/screens/global_info_ui.h"
#include "app/screens/msg_help.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_image_size.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_input.h"
#include "server/global_info.h"
#include "server/models/model_qk_order.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

// The house background of screens.
const ui::Color kBackground = ui::Color::rgb255(239, 239, 244);
// Passed to hide as its delay, so both kinds of text box made here stay equally long.
constexpr platform::TimeInterval kInfoSeconds = 2;

// Reads the text with one pattern and writes the moment out with the other. A text that does not
// parse gives nothing, so callers must check before using the result.
std::optional<std::string> convert(const std::string& text, const char* from, const char* to) {
  auto date = platform::parseDate(text, from);
  if (!date) return std::nullopt;
  return platform::formatDate(*date, to);
}

}  // namespace

// With an empty name, the header's default, a subclass builds its view in code.
OrinViewController::OrinViewController(std::string nibName) : ui::ViewController(std::move(nibName)) {}

void OrinViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  createTitle(*this);
  if (auto nav = navigationController()) {
    nav->setNavigationBarHidden(false);
    nav->navigationBar()->setTranslucent(false);
  }
  view()->setBackgroundColor(kBackground);
}

// Ends editing before the base class handles the disappearance, so that no field of this screen
// keeps the keyboard while another screen comes up.
void OrinViewController::viewWillDisappear(bool animated) {
  view()->endEditing(true);
  ui::ViewController::viewWillDisappear(animated);
}

// The indicator was made for the view that is now gone. Dropping it makes the next getLoaddingView
// build one for the new view.
void OrinViewController::viewDidUnload() {
  ui::ViewController::viewDidUnload();
  loaddingView.reset();
}

bool OrinViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
  return o == ui::kOrientationPortrait;
}

// While an indicator exists, a later text is ignored: asking with "A" and then "B" returns the
// same one, still showing "A". A new text takes effect after removeLoadding.
std::shared_ptr<ui::View> OrinViewController::getLoaddingView(const std::string& text) {
  if (!loaddingView) {
    loaddingView = ui::ProgressHUD::forView(view());
    loaddingView->setLabelText(text);
    loaddingView->show(true);
  }
  return loaddingView;
}

void OrinViewController::removeLoadding() {
  if (!loaddingView) return;
  // The field is emptied before hiding starts, so a request that begins meanwhile gets a fresh
  // indicator and a second removal returns at the check above.
  auto hud = std::move(loaddingView);
  loaddingView.reset();
  hud->hide(true);
  hud->removeFromSuperview();
}

// Makes a new box on each call and keeps no pointer to it, so removeLoadding does not affect it.
// That is why it must take itself out of the view once hidden.
void OrinViewController::showInfo(const std::string& text) {
  auto hud = ui::ProgressHUD::forView(view());
  hud->setMode(ui::ProgressHUDMode::Text);
  hud->setLabelText(text);
  hud->setUserInteractionEnabled(false);
  hud->setRemoveFromSuperViewOnHide(true);
  view()->addSubview(hud);
  hud->show(true);
  hud->hide(true, kInfoSeconds);
}

void OrinViewController::showLongErrorMsg(const std::string& text) {
  auto hud = ui::ProgressHUD::forView(view());
  hud->setMode(ui::ProgressHUDMode::Text);
  // The details label carries the text here, where showInfo uses the main label; the rest is the
  // same.
  hud->setDetailsLabelText(text);
  hud->setUserInteractionEnabled(false);
  hud->setRemoveFromSuperViewOnHide(true);
  view()->addSubview(hud);
  hud->show(true);
  hud->hide(true, kInfoSeconds);
}

void OrinViewController::showErrorMsg(const std::string& text) { GlobalInfoUI::showErrorMsg(text); }

void OrinViewController::showErrorMsg(const std::string& text, platform::TimeInterval seconds) {
  GlobalInfoUI::showErrorMsg(text, seconds);
}

std::optional<Value> OrinViewController::parseRequest(const std::shared_ptr<net::Request>& request) {
  return PyConn::parseRequest(request);
}

void OrinViewController::goBack() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

// Compares by object identity with the stack's entries; a screen without a navigation controller
// counts as not on a stack.
bool OrinViewController::isOnNavigationStack() {
  auto nav = navigationController();
  if (!nav) return false;
  const auto& stack = nav->viewControllers();
  return std::find(stack.begin(), stack.end(), shared_from_this()) != stack.end();
}

// Calls are kept after they run, so one added here fires again if the screen is shown and left a
// second time.
void OrinViewController::whenLeft(std::function<void()> left) { leftCalls_.push_back(std::move(left)); }

void OrinViewController::viewDidDisappear(bool animated) {
  ui::ViewController::viewDidDisappear(animated);
  // A screen merely covered by a pushed one also disappears but is still on the stack, and that
  // does not count as leaving.
  if (isOnNavigationStack()) return;
  // A copy: a call may add another.
  const auto calls = leftCalls_;
  for (const auto& left : calls) left();
}

bool OrinViewController::isTopOfNavigationStack() {
  auto nav = navigationController();
  return nav && nav->topViewController() == shared_from_this();
}

void OrinViewController::setFor7() {
  // Compares against 6.99 rather than for equality with 7: version 7.0 passes, 6.1 does not and
  // keeps its layout untouched.
  if (ui::Device::current().systemVersionNumber() > 6.99) {
    setEdgesForExtendedLayout(ui::kRectEdgeNone);
    setExtendedLayoutIncludesOpaqueBars(false);
  }
}

void OrinViewController::initHelp(const std::optional<std::string>& key) {
  ui::NavigationItem& item = navigationItemForBarButtons(*this);
  if (!key) return;
  helpKey = *key;
  auto normal = ui::Image::named("help.png");
  auto button = std::make_shared<ui::Button>();
  button->setBackgroundImage(normal);
  button->setBackgroundImage(ui::Image::named("help_a.png"), ui::kStateHighlighted);
  // Falls back to 30 by 30 when the picture is missing. On a bar 320 wide that puts the left edge
  // at 320 - 12 - 30 = 278, leaving a 12-point margin on the right.
  ui::Size size = normal ? normal->size() : ui::Size{30, 30};
  double barWidth = ui::Device::current().screenBounds.width();
  button->setFrame({barWidth - 12 - size.width, (ui::kNavigationBarHeight - size.height) / 2,
                    size.width, size.height});
  button->setTitleFont(ui::Font::boldSystem(12));
  button->setTitleColor(ui::Color::whiteColor());
  button->setName("help");
  // The handler holds the screen weakly, because the button hangs in the screen's own bar and a
  // strong pointer would keep the screen alive through it. A tap after the screen has gone does
  // nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, "loadHelp:", ui::kTouchDown, [weak](ui::Control&) {
    if (auto self = std::dynamic_pointer_cast<OrinViewController>(weak.lock())) self->loadHelp();
  });
  item.setRightBarButtonItem(NVBarButtonItem::withCustomView(button));
}

void OrinViewController::loadHelp() {
  auto page = std::make_shared<InstructionViewController>();
  // The key must be set before the push, since the page looks its text up when it is about to
  // appear.
  page->helpKey = helpKey;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// Gives nothing when the resource is missing, when it cannot be read as a value, or when it has no
// such name. The result is a copy, as the dictionary read here ends with the call.
std::optional<Value> OrinViewController::getDataList(const std::string& name) {
  auto path = platform::Bundle::main()->pathForResource("DataList", "plist");
  if (!path) return std::nullopt;
  auto lists = platform::plist::readFile(*path);
  auto* dictionary = std::get_if<Value>(&lists);
  if (!dictionary) return std::nullopt;
  const Value* list = platform::member(*dictionary, name);
  if (!list) return std::nullopt;
  return *list;
}

void OrinViewController::goOrderView() {
  // The screen stays alive until the registration has answered.
  auto self = std::static_pointer_cast<OrinViewController>(shared_from_this());
  ModelQKOrder::requestOrder([self](bool succeeded, const std::string& message) {
    if (succeeded) {
      auto checkout = ui::createScreen("RequestOrderViewController");
      // The navigation controller is looked up when the answer arrives, not when the request
      // starts. Without one, or when no screen is registered under the name, nothing is pushed.
      if (auto nav = self->navigationController(); nav && checkout) nav->pushViewController(checkout, true);
      return;
    }
    std::make_shared<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")
        ->show();
  });
}

void OrinViewController::textFeildIndent(ui::TextField& field) {
  // The height is taken from the field's frame now, so call this once the field has its size.
  auto indent = std::make_shared<ui::View>(ui::Rect{0, 0, 10, field.frame().height()});
  indent->setUserInteractionEnabled(false);
  field.setLeftView(indent);
  field.setLeftViewMode(ui::ViewMode::Always);
}

// For example "20240305" becomes "2024-03-05"; stringToTimeToStringFormat2 goes the other way.
std::optional<std::string> OrinViewController::stringToDateToStringFormat1(const std::string& s) {
  return convert(s, "yyyyMMdd", "yyyy-MM-dd");
}

std::optional<std::string> OrinViewController::stringToTimeToStringFormat2(const std::string& s) {
  return convert(s, "yyyy-MM-dd", "yyyyMMdd");
}

std::string OrinViewController::DateToString(platform::TimeInterval date) {
  return platform::formatDate(date, "yyyy-MM-dd");
}

std::optional<std::string> OrinViewController::stringToTimeToString(const std::string& s) {
  return convert(s, "HHmmss", "HH:mm:ss");
}

std::optional<std::string> OrinViewController::stringToDateToString(const std::string& date,
                                                                    const std::string& time) {
  // Date and time are joined without a separator to fit one pattern: "20240305" and "091500" give
  // "2024-03-05 09:15:00".
  return convert(date + time, "yyyyMMddHHmmss", "yyyy-MM-dd HH:mm:ss");
}

InstructionViewController::InstructionViewController() : OrinViewController("InstructionViewController") {
  // Ties the member to the interface file's "textView", so it stays empty until the view has
  // loaded.
  declareOutlet("textView", textView);
}

void InstructionViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("用户须知");
  // The base class already called createTitle, but before this title was set, hence the second
  // call.
  createTitle(*this);
}

void InstructionViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  // Looked up at each appearance; an unknown key shows an empty page.
  if (textView) textView->setText(GlobalInfo::getHelpInfo(helpKey).value_or(""));
}

// Needed before this page can be created by name; loadHelp constructs it directly and does not
// depend on it.
void registerBaseScreens() {
  ui::registerScreen<InstructionViewController>("InstructionViewController");
}
