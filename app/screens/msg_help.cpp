/*
 * Keeps at most one indicator in progressHUD_ and at most one pending timed stop in
 * automaticStop_. Starting a new indicator first cancels the timer and takes down the old one.
 * Every removal goes through stopHUDmessage or the indicator's own report to hudWasHidden, and
 * both clear the stored pointer. The alerts at the end are separate and share none of this state.
 */
#include "app/screens/msg_help.h"

#include <utility>

#include "platform/foundation/singleton.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"

namespace {

std::shared_ptr<ui::View> keyWindow() { return ui::Application::shared()->keyWindow(); }

}  // namespace

std::shared_ptr<MsgHelp> MsgHelp::defaultMsgHelp() {
  static platform::Singleton<MsgHelp> s;
  return s.get([] { return std::make_shared<MsgHelp>(); });
}

// Attaches the indicator but does not store it; the caller must put it in progressHUD_. The
// delegate comes from weak_from_this, so this object has to be owned by a shared_ptr for
// hudWasHidden to be reached.
std::shared_ptr<ui::ProgressHUD> MsgHelp::makeHUD(const std::shared_ptr<ui::View>& view) {
  auto hud = ui::ProgressHUD::forView(view);
  view->addSubview(hud);
  hud->setAnimationType(ui::ProgressHUDAnimation::Zoom);
  hud->setDelegate(weak_from_this());
  return hud;
}

// Sets no timed stop, so the indicator stays until something stops or replaces it. The old one is
// taken down even when there is no view to show the new one over.
void MsgHelp::startHUDmessage(const std::string& text, const std::shared_ptr<ui::View>& view) {
  auto where = view ? view : keyWindow();
  cancelAutomaticStop();
  if (progressHUD_) stopHUDmessage();
  if (!where) return;
  progressHUD_ = makeHUD(where);
  progressHUD_->setMode(ui::ProgressHUDMode::Indeterminate);
  progressHUD_->setLabelText(text.empty() ? "加载中..." : text);
  progressHUD_->show(true);
}

void MsgHelp::startHUDmessage(const std::string& text) { startHUDmessage(text, nullptr); }

void MsgHelp::startHUDmessage() { startHUDmessage(std::string()); }

void MsgHelp::showHUDmessage(const std::string& text, const std::shared_ptr<ui::View>& view) {
  showHUDmessage(text, nullptr, view, kNoticeSeconds);
}

void MsgHelp::showHUDmessage(const std::string& text) { showHUDmessage(text, nullptr, nullptr, kNoticeSeconds); }

// The other showHUDmessage overloads end here. Unlike startHUDmessage, it schedules its own stop.
void MsgHelp::showHUDmessage(const std::string& text, std::shared_ptr<const ui::Image> image,
                             const std::shared_ptr<ui::View>& view, platform::TimeInterval seconds) {
  auto where = view ? view : keyWindow();
  cancelAutomaticStop();
  if (progressHUD_) stopHUDmessage();
  // Without a view and a key window there is nothing to show it over.
  if (!where) return;
  progressHUD_ = makeHUD(where);
  // The picture, or an empty one so that only the text shows.
  progressHUD_->setCustomView(std::make_shared<ui::ImageView>(std::move(image)));
  progressHUD_->setMode(ui::ProgressHUDMode::CustomView);
  progressHUD_->setLabelText(text);
  progressHUD_->show(true);
  scheduleAutomaticStop(seconds);
}

void MsgHelp::showHUDmessage(const std::string& text, std::shared_ptr<const ui::Image> image,
                             platform::TimeInterval seconds) {
  showHUDmessage(text, std::move(image), nullptr, seconds);
}

void MsgHelp::showHUDmessage(const std::string& text, std::shared_ptr<const ui::Image> image) {
  showHUDmessage(text, std::move(image), nullptr, kNoticeSeconds);
}

void MsgHelp::showHUDmessage(const std::string& text, platform::TimeInterval seconds) {
  showHUDmessage(text, nullptr, nullptr, seconds);
}

// Restarts the countdown instead of adding to it: a call with 5 while 2 seconds remain leaves 5.
// Without an indicator it only cancels.
void MsgHelp::stopHUDmessageByAfterDelay(platform::TimeInterval seconds) {
  cancelAutomaticStop();
  if (progressHUD_) scheduleAutomaticStop(seconds);
}

void MsgHelp::scheduleAutomaticStop(platform::TimeInterval seconds) {
  std::weak_ptr<MsgHelp> weak = weak_from_this();
  automaticStop_ = platform::RunLoop::main()->performAfter(
      platform::personsWait(seconds),
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        // This timer has already fired, so its id is cleared first; otherwise stopHUDmessage would
        // try to cancel it.
        self->automaticStop_ = 0;
        self->stopHUDmessage();
      },
      this, "stopHUDmessage");
}

void MsgHelp::cancelAutomaticStop() {
  // Zero marks that no stop is pending.
  if (automaticStop_ == 0) return;
  platform::RunLoop::main()->cancel(automaticStop_);
  automaticStop_ = 0;
}

void MsgHelp::stopHUDmessage() {
  cancelAutomaticStop();
  // The local copy keeps the indicator alive while hudWasHidden resets the member during hide, and
  // lets the check below tell whether that happened.
  auto hud = progressHUD_;
  if (!hud) return;
  hud->hide(false);  // hudWasHidden forgets it
  if (progressHUD_ == hud) {
    // It was no longer shown, so it reported nothing: forget it here.
    hud->removeFromSuperview();
    progressHUD_.reset();
  }
}

void MsgHelp::hudWasHidden(ui::ProgressHUD& hud) {
  hud.removeFromSuperview();
  // Compared by address so that a report from an earlier indicator does not drop the current one.
  if (progressHUD_.get() == &hud) progressHUD_.reset();
}

void MsgHelp::alertTitle(const std::string& title, const std::string& message,
                         std::weak_ptr<ui::AlertViewDelegate> delegate) {
  auto alert = std::make_shared<ui::AlertView>(title, message, std::move(delegate), "知道了");
  alert->show();
}

void MsgHelp::alertTitle(const std::string& title, const std::string& message) {
  alertTitle(title, message, {});
}

void MsgHelp::alertUntilClosed(const std::string& title, const std::string& message, std::function<void()> closed) {
  std::make_shared<ui::ClosingAlertView>(title, message, "知道了", std::move(closed))->show();
}
