// The version check: asks the payment server ("ClientUpdate2") for the
// newest version of the application and, when it is newer than the
// installed one, shows the release notes with a button that opens the
// update address. The server may make the update compulsory, which leaves
// out the button that postpones it. Main thread only.
//
// Callers make a checker, start it and drop it: the checker keeps itself
// alive until it has run its callback.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"
#include "platform/ui/alert.h"
#include "server/py_conn_request_target.h"

class NVVersionCheck : public PyConnRequestTarget,
                       public ui::AlertViewDelegate,
                       public std::enable_shared_from_this<NVVersionCheck> {
 public:
  using Completion = std::function<void(const std::string&)>;

  // YES: the outcome texts (no newer version, errors) are shown; NO: only
  // the update alert is.
  bool showMsg = false;
  // The update address of the last answer that announced a newer version.
  std::string versionUrl;

  // Starts one check; nothing at all happens when the action is switched
  // off. The callback hears the outcome once: "当前已是最新版本!", the
  // server's refusal, "网络错误，请稍后重试", or (after the alert) the
  // update address. A failed transfer runs no callback.
  void startCheck(bool showMsg, Completion versionCheckComplete);
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // Compares the announced version with the installed one and, when it is
  // newer, shows the update alert.
  void handleClientUpdate2(const platform::Value& answer);
  // Runs the stored callback, if any, with the text and forgets it.
  void checkComplete(const std::string& text);
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

  // The installed version (the bundle's short version string).
  static std::string installedVersion();
  // Whether `candidate` is a later version than `installed`: the
  // dot-separated fields compared in turn, their leading digits as
  // numbers and what follows them as text without regard to letter case;
  // a missing field counts as 0, so "2.1" and "2.1.0" are the same.
  static bool isNewerVersion(std::string_view candidate, std::string_view installed);

 private:
  // While its update alert is up, a checker is held by the process's list
  // of waiting checkers (the alert holds its delegate weakly).
  void waitForTap();
  void stopWaiting();

  Completion versionCheckComplete_;
};
