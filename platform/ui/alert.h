// Alerts and action sheets. Each shows in a window of its own above the
// application's windows while it is up; when several are up, the one shown
// last is on top and the only one a person sees, and the one under it
// comes back when it goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/view.h"

namespace ui {

class TextField;

// What alerts and action sheets share: the titled buttons, the window they
// show in and the order of a dismissal.
class PopupView : public View {
 public:
  // The window level alerts and sheets show at.
  static constexpr double kWindowLevel = 2000;

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }

  // Adds a button after the others; answers its index.
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  // Empty for an index out of range.
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int i) { cancelIndex_ = i; }

  // Shown and not yet dismissed (possibly under another one).
  bool isShown() const { return shown_; }
  // Shown and on top: what a person sees.
  bool isVisible() const;

  // A person taps a button of the popup on top: the delegate hears of the
  // click, then of the dismissal to come; the popup goes, and the delegate
  // hears it went once the run loop turns (after the animation). Answers
  // false when the popup is not on top or the button is missing or disabled.
  bool tapButton(int index);
  // The first button with the title.
  bool tapButton(std::string_view title);
  // Dismissal in code: no click, only the dismissal (the last call at once
  // when not animated).
  void dismissWithClickedButtonIndex(int index, bool animated);
  // The system cancels the popup: the delegate's cancel when it has one,
  // else a tap of the cancel button; then it goes.
  void cancel();

  // Whether the button takes taps.
  virtual bool isButtonEnabled(int index) const;

  bool describesSubviews() const override { return true; }

 protected:
  explicit PopupView(std::string title);
  // Puts the popup in its window on top of the others and makes it key.
  void present();
  const std::vector<std::string>& buttons() const { return buttons_; }
  // "[a] [b] [c]", cancel button first when `cancelFirst`.
  std::string buttonList(bool cancelFirst) const;

  // The delegate's hooks.
  virtual void willPresent() {}
  virtual void didPresent() {}
  virtual void clicked(int /*index*/) {}
  virtual void willDismiss(int /*index*/) {}
  virtual void didDismiss(int /*index*/) {}
  // Answers whether the delegate handled the cancel.
  virtual bool cancelled() { return false; }

 private:
  void dismiss(int index, bool animated, bool byTap);
  void removeWindow();

  std::string title_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  bool shown_ = false;
  unsigned generation_ = 0;
  std::weak_ptr<Window> window_;
  std::weak_ptr<Window> previousKey_;
};

class AlertView;

// Every method is optional; the defaults are what the platform does
// without a delegate.
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
  // The system cancels the alert. Answers true when handled; the default
  // (not implemented) acts as a tap on the cancel button.
  virtual bool alertViewCancel(AlertView&) { return false; }
  virtual void willPresentAlertView(AlertView&) {}
  virtual void didPresentAlertView(AlertView&) {}
  virtual void alertViewWillDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
  // Asked when the alert shows and whenever the text in its fields changes.
  virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public PopupView {
 public:
  // An empty cancel title means no cancel button. Buttons: the cancel
  // button first (index 0) when there is one, then the others.
  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate = {},
            std::string cancelButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
  ~AlertView() override;

  const std::string& message() const { return message_; }
  void setMessage(std::string m) { message_ = std::move(m); }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  // The first button that is not the cancel button, -1 when none.
  int firstOtherButtonIndex() const;

  AlertViewStyle alertViewStyle() const { return style_; }
  // Adds the style's text fields (and drops those of the old style).
  void setAlertViewStyle(AlertViewStyle style);
  // The style's text fields in order (login, then password); nullptr out of range.
  std::shared_ptr<TextField> textFieldAtIndex(int index) const;

  // Shows the alert on top (the first field, if any, gets the keyboard).
  void show();

  // Alerts shown and not dismissed, in the order shown (top last).
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

  bool isButtonEnabled(int index) const override;

  std::string kind() const override { return "alert"; }
  // `alert "title": "message" [cancel] [other...]`; its fields follow.
  void describe(Inspection& out) const override;
  std::string visibleText() const override { return title().empty() ? message_ : title(); }

 protected:
  void willPresent() override;
  void didPresent() override;
  void clicked(int index) override;
  void willDismiss(int index) override;
  void didDismiss(int index) override;
  bool cancelled() override;

 private:
  void updateFirstOtherButton();

  std::string message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::shared_ptr<TextField>> fields_;
  bool firstOtherEnabled_ = true;
};

// An alert with one button that tells when it was closed: `closed` runs
// once, when it is dismissed (after its delegate heard the button, when
// it has one); one withdrawn in code says nothing.
class ClosingAlertView final : public AlertView {
 public:
  ClosingAlertView(std::string title, std::string message, std::string buttonTitle, std::function<void()> closed,
                   std::weak_ptr<AlertViewDelegate> delegate = {});
  // Takes the alert away while it is shown; `closed` does not run.
  void withdraw();

 protected:
  void didDismiss(int index) override;

 private:
  std::function<void()> closed_;
};

class ActionSheet;

// Every method is optional.
class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) {}
  virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
  virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
  // The system cancels the sheet. Answers true when handled; the default
  // (not implemented) acts as a tap on the cancel button.
  virtual bool actionSheetCancel(ActionSheet&) { return false; }
};

class ActionSheet : public PopupView {
 public:
  // Buttons: the destructive one first, then the others, the cancel button
  // last; empty titles mean no such button.
  ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate = {},
              std::string cancelButtonTitle = {}, std::string destructiveButtonTitle = {},
              std::vector<std::string> otherButtonTitles = {});
  ~ActionSheet() override;

  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
  int destructiveButtonIndex() const { return destructiveIndex_; }
  void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; }
  int firstOtherButtonIndex() const;

  // Shows the sheet over `view`'s window, on top.
  void showInView(const std::shared_ptr<View>& view);
  // The view it was shown in.
  std::shared_ptr<View> shownInView() const { return inView_.lock(); }

  // Sheets shown and not dismissed, in the order shown (top last).
  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

  std::string kind() const override { return "sheet"; }
  // `sheet "title" [destructive] [other...] [cancel]`.
  void describe(Inspection& out) const override;
  std::string visibleText() const override { return title(); }

 protected:
  void clicked(int index) override;
  void willDismiss(int index) override;
  void didDismiss(int index) override;
  bool cancelled() override;

 private:
  std::weak_ptr<ActionSheetDelegate> delegate_;
  int destructiveIndex_ = -1;
  std::weak_ptr<View> inView_;
};

}  // namespace ui
