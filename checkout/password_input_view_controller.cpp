#include "checkout/password_input_view_controller.h"

#include <algorithm>
#include <utility>

#include "app/screens/msg_help.h"
#include "app/shell/orin_app_delegate.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/nv_navigation_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"

PasswordInputViewController::PasswordInputViewController()
    : OrinViewController("PasswordInputViewController") {
  declareOutlet("psdTextField", psdTextField);
}

PasswordInputViewController::~PasswordInputViewController() {
  if (cardPasswordResult_) answer(std::nullopt);
}

namespace {

// The screen to present over: the application window's root, or what is
// already presented over it (a second presentation from the same screen
// would not show).
std::shared_ptr<ui::ViewController> presenter() {
  auto app = OrinAppDelegate::defaultDelegate();
  if (!app || !app->window()) return nullptr;
  auto top = app->window()->rootViewController();
  while (top) {
    auto presented = top->presentedViewController();
    if (!presented || presented->isBeingDismissed()) break;
    top = presented;
  }
  return top;
}

}  // namespace

void PasswordInputViewController::initWithPasswordResult(PasswordResult cardPasswordResult) {
  platform::performOnMain(
      [result = std::move(cardPasswordResult)]() mutable {
        auto screen = std::make_shared<PasswordInputViewController>();
        screen->cardPasswordResult_ = std::move(result);
        auto nav = NVNavigationController::withRoot(screen);
        if (auto over = presenter()) over->presentViewController(nav, false);
        // Not shown (no window, or nothing on screen to show it over): the
        // screen goes with `nav` at the end of this block and answers a
        // cancel from its destructor, so the waiting read ends.
      },
      true);
}

void PasswordInputViewController::viewDidLoad() {
  setTitle("请输入密码");
  OrinViewController::viewDidLoad();
  std::weak_ptr<PasswordInputViewController> weak =
      std::static_pointer_cast<PasswordInputViewController>(shared_from_this());
  navigationItem().setLeftBarButtonItem(NVBarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Cancel, "leftAction", [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->leftAction();
      }));
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Done, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->rightAction();
      }));
  psdTextField->setDelegate(weak);
  psdTextField->becomeFirstResponder();
}

void PasswordInputViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // The field goes with the view; the result stays until the screen answers.
  psdTextField.reset();
}

void PasswordInputViewController::answer(std::optional<std::string> pin) {
  auto result = std::exchange(cardPasswordResult_, nullptr);
  if (result) result(std::move(pin));
}

void PasswordInputViewController::leftAction() {
  auto self = shared_from_this();  // the dismissal may drop the last reference
  answer(std::nullopt);
  dismissViewController(false);
}

void PasswordInputViewController::rightAction() {
  auto self = shared_from_this();
  const std::string text = psdTextField ? psdTextField->text() : std::string();
  if (platform::text::utf16Length(text) == kPinLength) {
    answer(text);
    dismissViewController(false);
    return;
  }
  MsgHelp::alertTitle("提示", psdTextField ? psdTextField->placeholder() : std::string());
}

bool PasswordInputViewController::textFieldShouldChangeCharactersInRange(
    ui::TextField& field, ui::Range, const std::string& replacement) {
  if (platform::text::utf16Length(field.text()) + platform::text::utf16Length(replacement) >
      static_cast<std::size_t>(kPinLength)) {
    return false;
  }
  bool digitsOnly = std::all_of(replacement.begin(), replacement.end(),
                                [](char c) { return c >= '0' && c <= '9'; });
  if (!digitsOnly) {
    MsgHelp::alertTitle("提示", "禁止输入非法字符");
    return false;
  }
  return true;
}
