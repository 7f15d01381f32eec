// The "获取短信验证码" button: asks the payment server ("GetMobileMac") to
// send a text-message code to a mobile number, then stays disabled for
// 120 seconds with the remaining time in its title. There is one button in
// the process, shared by every screen that asks for a code, so a countdown
// begun on one screen goes on on the next. Screens place a host view,
// NVButtonSMS, in their layouts; the host takes the shared button in
// whenever it comes on screen. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/ui/control.h"
#include "server/py_conn_request_target.h"

namespace platform {
class Timer;
}
namespace ui {
class TextField;
}

class SMSButton : public ui::Button, public PyConnRequestTarget {
 public:
  // The process's one button, made on first use.
  static std::shared_ptr<SMSButton> sharedSMSButton();

  SMSButton();
  ~SMSButton() override;

  // Enabled, with the title "获取短信验证码".
  void resetTime();
  // Disabled from now on for 120 seconds.
  void startTime();
  // One tick of the countdown: the remaining seconds in the disabled
  // title and the next tick in one second, or back to idle once the
  // waiting time has passed. The remaining time is measured on the clock
  // from startDate at every tick, so late ticks never stretch the wait.
  void timeDown();
  // The tap: checks the number and asks the server for a code.
  void requestSMS();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // The server's text-message template ("UserRegister", "RetrievePassword",
  // "UserUpdatePwd", "TivoxAcctPay").
  const std::string& smsType() const { return smsType_; }
  void setSmsType(std::string type) { smsType_ = std::move(type); }
  // Where the number is typed when the code is not for the user's own
  // number. Held weakly: the field belongs to its screen.
  std::shared_ptr<ui::TextField> txtField() const { return txtField_.lock(); }
  void setTxtField(std::weak_ptr<ui::TextField> field) { txtField_ = std::move(field); }
  // YES: the signed-in user's own mobile number; NO: the typed one.
  bool forSelf() const { return forSelf_; }
  void setForSelf(bool forSelf) { forSelf_ = forSelf; }
  // When the running countdown began; nothing before the first one.
  std::optional<platform::TimeInterval> startDate() const { return startDate_; }
  void setStartDate(std::optional<platform::TimeInterval> date) { startDate_ = date; }

  static constexpr platform::TimeInterval kWaitSeconds = 120;

 private:
  std::string smsType_;
  std::weak_ptr<ui::TextField> txtField_;
  bool forSelf_ = false;
  std::optional<platform::TimeInterval> startDate_;
  std::shared_ptr<platform::Timer> tick_;
};

// The place of the shared button in a screen's layout.
class NVButtonSMS : public ui::View {
 public:
  using ui::View::View;

  // Takes the shared button in, filling the host (and following its size).
  // The button leaves the host of the previous screen.
  void initUI();

  // Coming on screen is when the host shows the button.
  void didMoveToWindow() override;
  std::string kind() const override { return "NVButtonSMS"; }
};

// Makes "NVButtonSMS" available to interface files. Safe to call more
// than once; call it before a screen with such a host loads its layout.
void registerSMSButtonViewKind();
