/*
 * Runs modal popups: each one gets a window of its own, and a chain of remembered key windows
 * decides where the keyboard focus returns. The base class holds the shared state (shown flag,
 * generation counter, weak links to its own and the former key window) and drives presentation and
 * dismissal, while alerts and sheets supply hooks that forward to their delegates. No separate
 * list of open popups is kept; they are found by walking the application's windows. A delegate may
 * dismiss or show the popup again from inside a hook, so the code checks the shown flag and the
 * generation after hooks that run before removal. Popups must be owned by a shared_ptr before they
 * are shown.
 */
#include "platform/ui/alert.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/inspector.h"
#include "platform/ui/shown_messages.h"
#include "platform/ui/text_input.h"

namespace ui {

namespace {

// The popup's own line, as the screen shows it, noted as shown.
void noteShown(const View& popup) {
  Inspection line;
  popup.describe(line);
  // Only the first line is noted; an alert's text fields are described on lines after it.
  if (!line.lines().empty()) noteShownMessage(line.lines().front());
}

}  // namespace


namespace {

// Popups shown and not dismissed, lowest first, as their windows lie.
template <class T>
std::vector<std::shared_ptr<T>> shown() {
  // Looks at the direct subviews of each window, where present() puts a popup. The cast picks the
  // kind: PopupView finds alerts and sheets alike, AlertView only alerts. Window order gives the
  // stacking, so back() is the topmost.
  std::vector<std::shared_ptr<T>> out;
  for (const auto& window : Application::shared()->windows()) {
    if (!window) continue;
    for (const auto& sub : window->subviews()) {
      auto popup = std::dynamic_pointer_cast<T>(sub);
      if (popup && popup->isShown()) out.push_back(popup);
    }
  }
  return out;
}

bool contains(const std::vector<std::shared_ptr<Window>>& windows, const Window* w) {
  return std::any_of(windows.begin(), windows.end(),
                     [w](const std::shared_ptr<Window>& x) { return x.get() == w; });
}

}  // namespace

// PopupView.

PopupView::PopupView(std::string title) : title_(std::move(title)) {}

int PopupView::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  return numberOfButtons() - 1;
}

std::string PopupView::buttonTitleAtIndex(int index) const {
  return index >= 0 && index < numberOfButtons() ? buttons_[static_cast<std::size_t>(index)]
                                                 : std::string{};
}

bool PopupView::isButtonEnabled(int index) const { return index >= 0 && index < numberOfButtons(); }

bool PopupView::isVisible() const {
  auto window = window_.lock();
  // A popup covered by another is still shown, but present() has hidden its window, so it is not
  // visible and takes no taps.
  return shown_ && window && !window->isHidden();
}

std::string PopupView::buttonList(bool cancelFirst) const {
  std::string out;
  // With buttons A, B, C and cancel index 2, cancelFirst gives " [C] [A] [B]"; without it the
  // order is " [A] [B] [C]". Each entry brings its own leading space, so the caller appends the
  // list directly to its line.
  auto add = [&](int i) {
    out +=
        " [" + buttons_[static_cast<std::size_t>(i)] + (isButtonEnabled(i) ? "]" : " (disabled)]");
  };
  bool hasCancel = cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons();
  if (cancelFirst && hasCancel) add(cancelIndex_);
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (cancelFirst && i == cancelIndex_) continue;
    add(i);
  }
  return out;
}

void PopupView::present() {
  auto app = Application::shared();
  auto self = shared_from_this();
  // Runs before shown_ is set and before the new window joins the application, so the popup being
  // presented is not among those hidden.
  for (const auto& other : shown<PopupView>()) {
    if (auto w = other->window_.lock()) w->setHidden(true);
  }
  Rect screen = Device::current().screenBounds;
  auto window = std::make_shared<Window>(screen);
  window->setWindowLevel(kWindowLevel);
  Rect f = frame();
  // Default size for a popup without a frame: on a 320 by 480 screen with two buttons it is 270
  // wide and 140 + 88 = 228 high, which the next statement centres at (25, 126). A frame left from
  // an earlier showing is not empty, so its size is kept even if buttons were added since.
  if (f.isEmpty()) f = Rect{0, 0, screen.width() - 50, 140 + 44.0 * numberOfButtons()};
  setFrame(Rect{(screen.width() - f.width()) / 2, (screen.height() - f.height()) / 2, f.width(),
                f.height()});
  // Must be read before setKeyWindow() below, or the popup would remember its own window as the
  // one to go back to.
  previousKey_ = app->keyWindow();
  window_ = window;
  shown_ = true;
  ++generation_;
  window->addSubview(self);
  app->addWindow(window);
  app->setKeyWindow(window);
}

void PopupView::removeWindow() {
  auto app = Application::shared();
  auto window = window_.lock();
  // Taken before anything is torn down, because removing the window may change which one is key.
  bool wasKey = window && app->keyWindow() == window;
  shown_ = false;
  window_.reset();
  if (window) window->endEditing(true);
  removeFromSuperview();
  if (window) app->removeWindow(window.get());
  auto rest = shown<PopupView>();
  // Popups shown over this one go back to what this one went back to.
  for (const auto& p : rest) {
    // Say A was shown over the main window and B over A. If A goes first, B still points at A's
    // window, so B takes over A's link and later returns the key status to the main window.
    if (window && p->previousKey_.lock() == window) p->previousKey_ = previousKey_;
  }
  if (!rest.empty()) {
    // Showing a popup hid all the others, so the topmost one left has to be unhidden. It becomes
    // key only if the removed popup was; clearing wasKey then keeps the fallback below from taking
    // that away again.
    if (auto top = rest.back()->window_.lock()) {
      top->setHidden(false);
      if (wasKey) app->setKeyWindow(top);
      wasKey = false;
    }
  }
  if (wasKey || !app->keyWindow()) {
    auto previous = previousKey_.lock();
    // The remembered window may have left the application while the popup was up; then the key
    // window is left as it is.
    if (previous && contains(app->windows(), previous.get())) app->setKeyWindow(previous);
  }
  previousKey_.reset();
}

void PopupView::dismiss(int index, bool animated, bool byTap) {
  if (!shown_) return;
  // Removing the window may drop the last other owner, so this reference keeps the popup alive
  // until the hooks have run.
  auto self = std::static_pointer_cast<PopupView>(shared_from_this());
  unsigned generation = generation_;
  // The delegate may dismiss or show the popup itself meanwhile.
  if (byTap) {
    clicked(index);
    // The shown flag alone is not enough: a delegate that dismisses the popup and shows it again
    // leaves it true, but with a new generation. The old dismissal must then stop, or it would
    // take down the new showing.
    if (!shown_ || generation_ != generation) return;
  }
  willDismiss(index);
  if (!shown_ || generation_ != generation) return;
  ++generation_;
  removeWindow();
  if (animated) {
    // The posted task owns the popup, so the last hook still runs if everyone else has released it
    // by the next turn of the loop.
    platform::RunLoop::main()->perform([self, index] { self->didDismiss(index); });
  } else {
    didDismiss(index);
  }
}

bool PopupView::tapButton(int index) {
  // The check is virtual, so an alert whose delegate has disabled its first other button refuses
  // the tap here.
  if (!isVisible() || !isButtonEnabled(index)) return false;
  dismiss(index, true, true);
  return true;
}

bool PopupView::tapButton(std::string_view title) {
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  if (it == buttons_.end()) return false;
  return tapButton(static_cast<int>(it - buttons_.begin()));
}

void PopupView::dismissWithClickedButtonIndex(int index, bool animated) {
  dismiss(index, animated, false);
}

void PopupView::cancel() {
  if (!shown_) return;
  auto self = shared_from_this();
  unsigned generation = generation_;
  // A true answer from cancelled() means the delegate handled it, so no click is sent; the popup
  // is dismissed either way. Without a cancel button the dismissal hooks get index -1.
  if (!cancelled() && cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) {
    clicked(cancelIndex_);
  }
  if (!shown_ || generation_ != generation) return;
  // Not passed as a tap, since the click has already been delivered above and would otherwise be
  // heard twice.
  dismiss(cancelIndex_, false, false);
}

// AlertView.

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : PopupView(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
  if (!cancelButtonTitle.empty())
    setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
  for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
}

AlertView::~AlertView() = default;

int AlertView::firstOtherButtonIndex() const {
  // With "Cancel" at 0 and "OK" at 1 this answers 1; without a cancel button it answers 0.
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex()) return i;
  }
  return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  for (const auto& f : fields_) f->removeFromSuperview();
  fields_.clear();
  int count = style == AlertViewStyle::Default                 ? 0
              : style == AlertViewStyle::LoginAndPasswordInput ? 2
                                                               : 1;
  // The alert owns its fields and they own the handler, so a strong reference in it would form a
  // cycle and neither would be freed.
  std::weak_ptr<View> weak = weak_from_this();
  for (int i = 0; i < count; ++i) {
    auto field = std::make_shared<TextField>(Rect{15, 80.0 + 30 * i, 240, 25});
    field->setBorderStyle(BorderStyle::Line);
    // Index 1 exists only in the login and password style, where it is the password field.
    if (style == AlertViewStyle::SecureTextInput || i == 1) field->setSecureTextEntry(true);
    if (style == AlertViewStyle::LoginAndPasswordInput) {
      field->setPlaceholder(i == 0 ? "Login" : "Password");
    }
    field->addTarget(this, "textFieldDidChange", kEditingChanged, [weak](Control&) {
      if (auto self = std::static_pointer_cast<AlertView>(weak.lock()))
        self->updateFirstOtherButton();
    });
    addSubview(field);
    fields_.push_back(field);
  }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(fields_.size())) return nullptr;
  return fields_[static_cast<std::size_t>(index)];
}

void AlertView::show() {
  if (isShown()) return;
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  willPresent();
  if (isShown()) return;  // the delegate showed it meanwhile
  present();
  noteShown(*this);
  if (!fields_.empty()) fields_.front()->becomeFirstResponder();
  updateFirstOtherButton();
  platform::RunLoop::main()->perform([self] {
    // An alert dismissed before the loop turns no longer reports that it was presented.
    if (self->isShown()) self->didPresent();
  });
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shown<AlertView>(); }

bool AlertView::isButtonEnabled(int index) const {
  if (!PopupView::isButtonEnabled(index)) return false;
  // Only the first other button can be switched off by the delegate. When there is none its index
  // is -1, which never equals an index that passed the range check, so a lone cancel button stays
  // enabled.
  return index != firstOtherButtonIndex() || firstOtherEnabled_;
}

void AlertView::updateFirstOtherButton() {
  auto d = delegate();
  firstOtherEnabled_ = !d || d->alertViewShouldEnableFirstOtherButton(*this);
}

void AlertView::describe(Inspection& out) const {
  std::string line = "alert";
  if (!title().empty()) line += " " + Inspection::quote(title());
  // Without a title the message stands alone after the kind, with no colon.
  if (!message_.empty()) line += (title().empty() ? " " : ": ") + Inspection::quote(message_);
  line += buttonList(true);
  out.line(std::move(line));
}

void AlertView::willPresent() {
  if (auto d = delegate()) d->willPresentAlertView(*this);
}
void AlertView::didPresent() {
  if (auto d = delegate()) d->didPresentAlertView(*this);
}
void AlertView::clicked(int index) {
  if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
}
void AlertView::willDismiss(int index) {
  if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
}
void AlertView::didDismiss(int index) {
  if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}
bool AlertView::cancelled() {
  auto d = delegate();
  return d && d->alertViewCancel(*this);
}

// ClosingAlertView.

ClosingAlertView::ClosingAlertView(std::string title, std::string message, std::string buttonTitle,
                                   std::function<void()> closed, std::weak_ptr<AlertViewDelegate> delegate)
    : AlertView(std::move(title), std::move(message), std::move(delegate), std::move(buttonTitle)),
      closed_(std::move(closed)) {}

void ClosingAlertView::withdraw() {
  // Cleared first, because the dismissal below is not animated and reaches didDismiss() at once.
  // This also silences an animated dismissal whose last step is still waiting in the loop. The
  // delegate still hears of the dismissal.
  closed_ = nullptr;
  if (isShown()) dismissWithClickedButtonIndex(0, false);
}

void ClosingAlertView::didDismiss(int index) {
  AlertView::didDismiss(index);
  // The callback is moved out before it runs, so it cannot run twice even if it shows and
  // dismisses this alert again.
  if (auto closed = std::exchange(closed_, nullptr)) closed();
}

// ActionSheet.

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : PopupView(std::move(title)), delegate_(std::move(delegate)) {
  // The order of adding fixes the indexes: "Delete", "Copy" and "Cancel" become 0, 1 and 2. An
  // empty title adds no button and leaves that role's index at -1.
  if (!destructiveButtonTitle.empty()) {
    destructiveIndex_ = addButtonWithTitle(std::move(destructiveButtonTitle));
  }
  for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
  if (!cancelButtonTitle.empty())
    setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
}

ActionSheet::~ActionSheet() = default;

int ActionSheet::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex() && i != destructiveIndex_) return i;
  }
  return -1;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  if (isShown()) return;
  inView_ = view;
  Rect screen = Device::current().screenBounds;
  // A titled sheet with three buttons is 132 + 44 + 16 = 192 high. It is worked out at each
  // showing, so buttons added since the last one count.
  double height = 44.0 * numberOfButtons() + (title().empty() ? 0 : 44) + 16;
  setFrame(Rect{0, screen.height() - height, screen.width(), height});
  present();
  noteShown(*this);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
  return shown<ActionSheet>();
}

void ActionSheet::describe(Inspection& out) const {
  std::string line = "sheet";
  if (!title().empty()) line += " " + Inspection::quote(title());
  // Buttons are listed in index order here, unlike in an alert, where the cancel button is moved
  // to the front.
  line += buttonList(false);
  out.line(std::move(line));
}

void ActionSheet::clicked(int index) {
  if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
}
void ActionSheet::willDismiss(int index) {
  if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
}
void ActionSheet::didDismiss(int index) {
  if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}
bool ActionSheet::cancelled() {
  auto d = delegate();
  // Without a delegate this is false, so cancel() goes on to click the cancel button if there is
  // one.
  return d && d->actionSheetCancel(*this);
}

}  // namespace ui
