// Windows and the application object with its delegate.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ui {

class Application;
class AlertView;
class AlertViewDelegate;

class Window : public View {
 public:
  Window();
  explicit Window(Rect frame);

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(const std::shared_ptr<ViewController>& controller);
  // Adds the window to the application's list, makes it key and shows it.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }

  // The view holding the keyboard focus.
  std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
  void setFirstResponder(const std::shared_ptr<View>& view) { firstResponder_ = view; }

  // The screen a person sees in this window: the root, what is presented
  // over it, and the visible child of every container.
  std::shared_ptr<ViewController> topViewController() const;

  std::string kind() const override { return "window"; }

 private:
  std::shared_ptr<ViewController> root_;
  std::weak_ptr<View> firstResponder_;
  double level_ = 0;
};

enum class StatusBarStyle { Default, LightContent };

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool applicationDidFinishLaunching(Application&, const platform::Value& options) = 0;
  // A URL of one of the application's own schemes.
  virtual bool applicationOpenURL(Application&, const std::string& /*url*/,
                                  const std::string& /*sourceApplication*/) {
    return false;
  }
  virtual unsigned supportedInterfaceOrientationsForWindow(Application&, Window*) {
    return kMaskAll;
  }
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
  virtual std::shared_ptr<Window> window() const { return nullptr; }
};

class Application {
 public:
  static std::shared_ptr<Application> shared();

  // Starts the application with its delegate (which it keeps).
  bool launch(std::shared_ptr<ApplicationDelegate> delegate,
              const platform::Value* options = nullptr);
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }

  // Windows, lowest first.
  std::vector<std::shared_ptr<Window>> windows() const;
  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void addWindow(const std::shared_ptr<Window>& window);
  void removeWindow(const Window* window);
  void setKeyWindow(const std::shared_ptr<Window>& window);

  // The application's own URL schemes; opening one of them reaches the
  // delegate, any other URL leaves the application (and is recorded).
  void setURLSchemes(std::vector<std::string> schemes) { schemes_ = std::move(schemes); }
  const std::vector<std::string>& urlSchemes() const { return schemes_; }
  bool canOpenURL(const std::string& url) const;
  bool openURL(const std::string& url, const std::string& sourceApplication = {});
  // URLs handed to other applications (the browser, the phone, stores).
  // A "tel:" URL calls its number at once; a "telprompt:" URL first asks
  // the person in the system's prompt (the number, "取消" and "呼叫").
  const std::vector<std::string>& openedExternalURLs() const { return external_; }
  // The numbers called, in order.
  const std::vector<std::string>& placedCalls() const { return calls_; }
  // The call prompt shown now, if any (test face): answered through the
  // alert, or with answerCallPrompt (true: "呼叫"); false when none is up.
  std::shared_ptr<AlertView> callPrompt() const;
  bool answerCallPrompt(bool call);
  // Which outside schemes another application would answer (test face).
  void setInstalledSchemes(std::vector<std::string> schemes) { installed_ = std::move(schemes); }

  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle s) { statusBarStyle_ = s; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool h) { statusBarHidden_ = h; }
  bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long b) { badge_ = b; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }
  // Whether shaking the phone offers to undo the last typing (on by default).
  bool applicationSupportsShakeToEdit() const { return shakeToEdit_; }
  void setApplicationSupportsShakeToEdit(bool s) { shakeToEdit_ = s; }

  // The orientations a window may take: the delegate's answer masked by the
  // top screen's.
  unsigned supportedInterfaceOrientations(Window* window) const;

  // The screen a person sees: the top screen of the key window (or of the
  // first window with a root when the key window has none).
  std::shared_ptr<ViewController> topViewController() const;

 private:
  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<std::shared_ptr<Window>> windows_;
  std::weak_ptr<Window> keyWindow_;
  std::vector<std::string> schemes_, installed_, external_, calls_;
  std::shared_ptr<AlertViewDelegate> callPromptDelegate_;
  std::weak_ptr<AlertView> callPrompt_;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
  bool networkActivity_ = false;
  long badge_ = 0;
  bool idleTimerDisabled_ = false;
  bool shakeToEdit_ = true;
};

}  // namespace ui
