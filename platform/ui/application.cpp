/*
 * Keeps the application's windows and answers questions about screens, URLs and orientations. A
 * window swaps or shows its root controller with paired appearance calls, and registers itself
 * with the shared application object, which holds the window list and a weak reference to the key
 * window. URLs are sorted by scheme: the application's own go to its delegate, others that can be
 * opened are recorded, and phone URLs also lead to a placed call or a prompt. The delegate set at
 * launch is consulted for own-scheme URLs and for orientations.
 */
#include "platform/ui/application.h"

#include <algorithm>

#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"

namespace ui {

Window::Window() : View(Device::current().screenBounds) {}

Window::Window(Rect frame) : View(frame) {}

// Swaps the root in a fixed order: the old view leaves between its begin and end appearance calls,
// then the new view goes in and appears. Those calls are made only while the window is key and not
// hidden; otherwise makeKeyAndVisible() can make them for the new root later. A null controller
// just removes the old root.
void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
  if (controller == root_) return;
  auto old = root_;
  bool shown = !isHidden() && isKeyWindow();
  if (old && shown) old->beginAppearanceTransition(false, false);
  if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
  if (old && shown) old->endAppearanceTransition();
  root_ = controller;
  if (!root_) return;
  auto content = root_->view();
  content->setFrame(bounds());
  // Index 0 keeps the root's view beneath subviews the window already has.
  insertSubview(content, 0);
  if (shown) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

// The window must be owned by a shared_ptr, as shared_from_this() needs one. Calling this again
// while the root is visible does not repeat the appearance calls.
void Window::makeKeyAndVisible() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  auto app = Application::shared();
  app->addWindow(self);
  app->setKeyWindow(self);
  setHidden(false);
  if (root_ && !root_->isVisible()) {
    auto content = root_->view();
    // setRootViewController() may have inserted the view already, while the window was hidden or
    // not key.
    if (content->superview().get() != this) {
      content->setFrame(bounds());
      insertSubview(content, 0);
    }
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

void Window::makeKeyWindow() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  Application::shared()->setKeyWindow(self);
}

bool Window::isKeyWindow() const { return Application::shared()->keyWindow().get() == this; }

// Descends from the root one step at a time, a presented controller winning over a container's own
// child. From a tab bar controller whose selected child is a navigation controller, the walk goes
// on to that one's top screen. An empty container is itself the answer, and no root gives null.
std::shared_ptr<ViewController> Window::topViewController() const {
  auto vc = root_;
  while (vc) {
    if (auto presented = vc->presentedViewController()) {
      vc = presented;
    } else if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
      auto top = nav->topViewController();
      if (!top) break;
      vc = top;
    } else if (auto tabs = std::dynamic_pointer_cast<TabBarController>(vc)) {
      auto selected = tabs->selectedViewController();
      if (!selected) break;
      vc = selected;
    } else {
      break;
    }
  }
  return vc;
}

std::shared_ptr<Application> Application::shared() {
  static platform::Singleton<Application> s;
  return s.get([] { return std::make_shared<Application>(); });
}

// Returns false without a delegate. Otherwise applicationDidBecomeActive() follows whatever
// applicationDidFinishLaunching() returned, and that value is the result.
bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate,
                         const platform::Value* options) {
  delegate_ = std::move(delegate);
  if (!delegate_) return false;
  platform::Value empty = platform::Value::object();
  bool ok = delegate_->applicationDidFinishLaunching(*this, options ? *options : empty);
  delegate_->applicationDidBecomeActive(*this);
  return ok;
}

std::vector<std::shared_ptr<Window>> Application::windows() const { return windows_; }

void Application::addWindow(const std::shared_ptr<Window>& window) {
  if (!window || std::find(windows_.begin(), windows_.end(), window) != windows_.end()) return;
  // Kept in order of level, then of arrival.
  auto it = std::upper_bound(windows_.begin(), windows_.end(), window,
                             [](const auto& a, const auto& b) {
                               return a->windowLevel() < b->windowLevel();
                             });
  // With levels 0, 0 and 1 in the list, a new window of level 0 goes in at index 2, after its
  // equals.
  windows_.insert(it, window);
}

void Application::removeWindow(const Window* window) {
  std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
}

// addWindow() ignores null and duplicates, so passing null clears the key window and leaves the
// list as it is.
void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
  addWindow(window);
  keyWindow_ = window;
}

namespace {

// "TEL:123" gives "tel"; a URL with no colon gives an empty scheme, which canOpenURL() refuses.
std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return {};
  return platform::text::lowercase(url.substr(0, colon));
}

bool systemScheme(const std::string& scheme) {
  for (const char* s : {"http", "https", "tel", "telprompt", "sms", "mailto", "itms", "itms-apps",
                        "itms-services", "maps", "prefs", "app-settings"}) {
    if (scheme == s) return true;
  }
  return false;
}

// The number of a "tel:" or "telprompt:" URL, with or without "//".
std::string phoneNumberOf(const std::string& url) {
  std::string number = url.substr(url.find(':') + 1);
  if (number.rfind("//", 0) == 0) number.erase(0, 2);
  // Text that does not decode is used as it stands.
  return platform::text::percentDecode(number).value_or(number);
}

// The system's call prompt: "呼叫" places the call.
class CallPromptDelegate : public AlertViewDelegate {
 public:
  // Keeps a reference to the application's list of calls, so it must not be used after that list
  // is gone.
  explicit CallPromptDelegate(std::vector<std::string>& calls) : calls_(calls) {}
  void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) override {
    // The title is the phone number, because openURL() builds the prompt that way.
    if (buttonIndex != alert.cancelButtonIndex()) calls_.push_back(alert.title());
  }

 private:
  std::vector<std::string>& calls_;
};

}  // namespace

bool Application::canOpenURL(const std::string& url) const {
  std::string scheme = schemeOf(url);
  if (scheme.empty()) return false;
  // Both sides are lowercased, so a scheme registered as "MyApp" matches "myapp:".
  auto has = [&](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& s) { return platform::text::lowercase(s) == scheme; });
  };
  return has(schemes_) || systemScheme(scheme) || has(installed_);
}

bool Application::openURL(const std::string& url, const std::string& sourceApplication) {
  std::string scheme = schemeOf(url);
  bool own = std::any_of(schemes_.begin(), schemes_.end(),
                         [&](const auto& s) { return platform::text::lowercase(s) == scheme; });
  // Own schemes are tested first and return here, so they are not added to the external URLs even
  // when the delegate declines.
  if (own) return delegate_ && delegate_->applicationOpenURL(*this, url, sourceApplication);
  if (!canOpenURL(url)) return false;
  // Recorded before any prompt is answered, so a cancelled "telprompt:" URL is still listed.
  external_.push_back(url);
  if (scheme == "tel") {
    calls_.push_back(phoneNumberOf(url));
  } else if (scheme == "telprompt") {
    if (!callPromptDelegate_) callPromptDelegate_ = std::make_shared<CallPromptDelegate>(calls_);
    auto prompt = std::make_shared<AlertView>(phoneNumberOf(url), "", callPromptDelegate_, "取消",
                                              std::vector<std::string>{"呼叫"});
    // Held weakly, so callPrompt() gives null once the alert is gone as well as when it is no
    // longer shown.
    callPrompt_ = prompt;
    prompt->show();
  }
  return true;
}

std::shared_ptr<AlertView> Application::callPrompt() const {
  auto prompt = callPrompt_.lock();
  return prompt && prompt->isShown() ? prompt : nullptr;
}

bool Application::answerCallPrompt(bool call) {
  auto prompt = callPrompt();
  if (!prompt) return false;
  // Taps the alert's own button, which leaves adding the number to the prompt's delegate.
  return prompt->tapButton(call ? prompt->firstOtherButtonIndex() : prompt->cancelButtonIndex());
}

unsigned Application::supportedInterfaceOrientations(Window* window) const {
  unsigned mask = delegate_ ? delegate_->supportedInterfaceOrientationsForWindow(
                                  const_cast<Application&>(*this), window)
                            : kMaskAll;
  if (window) {
    if (auto root = window->rootViewController()) {
      // Follows presented controllers only: a navigation or tab bar controller is asked itself,
      // not its child.
      auto top = root;
      while (auto presented = top->presentedViewController()) top = presented;
      mask &= top->supportedInterfaceOrientations();
    }
  }
  return mask;
}

std::shared_ptr<ViewController> Application::topViewController() const {
  auto key = keyWindow();
  if (key && key->rootViewController()) return key->topViewController();
  // Reached when there is no key window or it has no root; the others are tried in list order.
  for (const auto& w : windows_) {
    if (w->rootViewController()) return w->topViewController();
  }
  return nullptr;
}

}  // namespace ui
