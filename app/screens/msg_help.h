// The process's one shared progress indicator (for work not tied to a
// single screen) and the standard one-button alert. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/ui/progress_hud.h"

namespace ui {
class AlertViewDelegate;
class Image;
class View;
}  // namespace ui

class MsgHelp : public ui::ProgressHUDDelegate, public std::enable_shared_from_this<MsgHelp> {
 public:
  static std::shared_ptr<MsgHelp> defaultMsgHelp();

  // A spinner with the text ("加载中..." for an empty text) over the view,
  // or over the key window without one; it stays until stopHUDmessage.
  // Nothing is shown when there is neither view nor key window.
  void startHUDmessage(const std::string& text, const std::shared_ptr<ui::View>& view);
  void startHUDmessage(const std::string& text);
  void startHUDmessage();

  // A text-only notice over the view (or the key window) that stops
  // itself after 1.4 s.
  void showHUDmessage(const std::string& text, const std::shared_ptr<ui::View>& view);
  void showHUDmessage(const std::string& text);
  // A notice with the picture above its text (only the text without a
  // picture) over the view (or the key window) that stops itself after
  // `seconds`; the shorter forms take the key window and 1.4 s.
  void showHUDmessage(const std::string& text, std::shared_ptr<const ui::Image> image,
                      const std::shared_ptr<ui::View>& view, platform::TimeInterval seconds);
  void showHUDmessage(const std::string& text, std::shared_ptr<const ui::Image> image,
                      platform::TimeInterval seconds);
  void showHUDmessage(const std::string& text, std::shared_ptr<const ui::Image> image);
  void showHUDmessage(const std::string& text, platform::TimeInterval seconds);

  // Cancels a pending automatic stop and hides the indicator at once.
  void stopHUDmessage();
  // Stops the indicator shown now `seconds` from now, in place of any
  // pending automatic stop; a new indicator or a stop before then cancels
  // it. Nothing when no indicator is shown.
  void stopHUDmessageByAfterDelay(platform::TimeInterval seconds);

  // The indicator shown now, if any.
  const std::shared_ptr<ui::ProgressHUD>& progressHUD() const { return progressHUD_; }

  // The indicator has hidden: it leaves its view and is forgotten.
  void hudWasHidden(ui::ProgressHUD& hud) override;

  // An alert with the title (none when empty), the message and the one
  // button "知道了".
  static void alertTitle(const std::string& title, const std::string& message,
                         std::weak_ptr<ui::AlertViewDelegate> delegate);
  static void alertTitle(const std::string& title, const std::string& message);
  // The same; `closed` runs once, when the person closes it.
  static void alertUntilClosed(const std::string& title, const std::string& message,
                               std::function<void()> closed);

  // How long a notice stays.
  static constexpr platform::TimeInterval kNoticeSeconds = 1.4;

 private:
  // A new indicator over `view`, this object its delegate, zooming in.
  std::shared_ptr<ui::ProgressHUD> makeHUD(const std::shared_ptr<ui::View>& view);
  void cancelAutomaticStop();
  // stopHUDmessage `seconds` from now.
  void scheduleAutomaticStop(platform::TimeInterval seconds);

  std::shared_ptr<ui::ProgressHUD> progressHUD_;
  platform::TaskId automaticStop_ = 0;
};
