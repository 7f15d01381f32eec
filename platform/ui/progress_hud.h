// The progress indicator laid over a view or window: a spinner, a progress
// amount, a custom view or only text, with a label and details, shown and
// hidden (at once or after a delay on the run loop).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ui/view.h"

namespace ui {

class ProgressHUD;

class ProgressHUDDelegate {
 public:
  virtual ~ProgressHUDDelegate() = default;
  // The indicator has finished hiding (and left its superview when it
  // removes itself on hide).
  virtual void hudWasHidden(ProgressHUD&) {}
};

enum class ProgressHUDMode { Indeterminate, Determinate, CustomView, Text };
enum class ProgressHUDAnimation { Fade, Zoom };

class ProgressHUD : public View {
 public:
  explicit ProgressHUD(Rect frame);
  // An indicator covering `view` (its bounds); the caller adds it to the view.
  static std::shared_ptr<ProgressHUD> forView(const std::shared_ptr<View>& view);

  ProgressHUDMode mode() const { return mode_; }
  void setMode(ProgressHUDMode m) { mode_ = m; }
  const std::string& labelText() const { return labelText_; }
  // A text set while the indicator is shown is noted as shown (see
  // shown_messages.h), as is the text it shows when it comes up.
  void setLabelText(std::string t);
  const std::string& detailsLabelText() const { return detailsText_; }
  void setDetailsLabelText(std::string t);
  // Shown in the CustomView mode.
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
  // 0 to 1, in the Determinate mode.
  double progress() const { return progress_; }
  void setProgress(double p);
  ProgressHUDAnimation animationType() const { return animationType_; }
  void setAnimationType(ProgressHUDAnimation a) { animationType_ = a; }
  double margin() const { return margin_; }
  void setMargin(double m) { margin_ = m; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r; }
  double opacity() const { return opacity_; }
  void setOpacity(double o) { opacity_ = o; }
  bool removeFromSuperViewOnHide() const { return removeOnHide_; }
  void setRemoveFromSuperViewOnHide(bool r) { removeOnHide_ = r; }

  std::shared_ptr<ProgressHUDDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ProgressHUDDelegate> d) { delegate_ = std::move(d); }
  // Runs once when the indicator has hidden (before the delegate hears it).
  void setCompletionBlock(std::function<void()> block) { completion_ = std::move(block); }

  // Shows the indicator; cancels a pending delayed hide.
  void show(bool animated);
  // Hides it: it disappears at once; when the hide animation is over (on
  // the run loop; at once when not animated) it leaves its superview if it
  // removes itself on hide, the completion block runs and the delegate
  // hears hudWasHidden. Nothing happens when it is not shown.
  void hide(bool animated);
  // Hides it `delay` seconds from now on the run loop's clock. A later
  // show, hide or delayed hide takes the pending one's place.
  void hide(bool animated, platform::TimeInterval delay);
  bool isShown() const { return shown_; }

  // The shown indicators in `root`'s tree (root included), front last.
  static std::vector<std::shared_ptr<ProgressHUD>> allShown(const View& root);
  // Whether the shown indicator takes a touch meant for `target`: it lets
  // touches through only when its user interaction is off; it covers the
  // views before it under its superview, not those added in front of it
  // nor those outside its superview.
  bool blocksTouchesTo(const View& target) const;

  std::string kind() const override { return "hud"; }
  // `hud "labelText" "details"` (empty texts left out).
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  std::string visibleText() const override { return labelText_; }

 private:
  void cancelDelayedHide();
  void finishHiding();
  void noteShownText();

  ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
  std::string labelText_;
  std::string detailsText_;
  std::shared_ptr<View> customView_;
  double progress_ = 0;
  ProgressHUDAnimation animationType_ = ProgressHUDAnimation::Fade;
  double margin_ = 20;
  double cornerRadius_ = 10;
  double opacity_ = 0.8;
  bool removeOnHide_ = false;
  std::weak_ptr<ProgressHUDDelegate> delegate_;
  std::function<void()> completion_;
  bool shown_ = false;
  // While shown: a person reads it before going on.
  platform::Work shownWork_;
  std::string noted_;  // what was noted as shown while it is shown
  unsigned generation_ = 0;  // each show and hide starts a new one
  platform::TaskId delayedHide_ = 0;
};

}  // namespace ui
