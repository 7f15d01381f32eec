/*
 * Runs one version check from request to callback. startCheck stores the callback and sends the
 * request; the answer either ends the check at once with a text or leads to the update alert,
 * whose tap ends it with the update address. While the alert is up, a process-wide list holds the
 * checker, and each ending through checkComplete takes it off that list.
 */
#include "app/shell/nv_version_check.h"

#include <algorithm>
#include <vector>

#include "app/screens/msg_help.h"
#include "app/widgets/ns_string_additions.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kVersionCheckTradeKey = "ClientUpdate2.Req_1111111111_1111111111";
constexpr const char* kNetworkError = "网络错误，请稍后重试";
constexpr const char* kUpToDate = "当前已是最新版本!";
constexpr const char* kUpdateNow = "马上更新";
constexpr const char* kLater = "以后再说";

// The checkers whose update alert is up.
struct WaitingChecks {
  // Strong references: an entry keeps its checker alive until stopWaiting removes it.
  std::vector<std::shared_ptr<NVVersionCheck>> checks;
};

std::shared_ptr<WaitingChecks> waitingChecks() {
  static platform::Singleton<WaitingChecks> shared;
  return shared.get([] { return std::make_shared<WaitingChecks>(); });
}

}  // namespace

bool NVVersionCheck::isNewerVersion(std::string_view candidate, std::string_view installed) {
  // Fields compare as numbers, so "2.10" is newer than "2.9"; equal versions are not newer.
  return versionStringCompare(candidate, installed) > 0;
}

std::string NVVersionCheck::installedVersion() { return platform::Bundle::main()->shortVersion(); }

void NVVersionCheck::startCheck(bool show, Completion versionCheckComplete) {
  // Returns before anything is stored, so a switched-off check leaves the callback and showMsg as
  // they were.
  if (ModelTradeControl::skipByRequest(kVersionCheckTradeKey)) return;
  versionCheckComplete_ = std::move(versionCheckComplete);
  showMsg = show;
  PyConn::AsyncRequest(shared_from_this(), PyConn::baseUrl(),
                       {{"application", "ClientUpdate2"}, {"token", "0000"}});
}

void NVVersionCheck::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = PyConn::parseRequest(request);
  if (!answer) {
    if (showMsg) MsgHelp::defaultMsgHelp()->showHUDmessage(kNetworkError);
    checkComplete(kNetworkError);
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  // A refusal carries no version: it is the server's text, not "up to date".
  if ((action == "ClientUpdate2" || action == "ClientUpdate") &&
      platform::stringOf(*answer, "respCode") == "0000") {
    handleClientUpdate2(*answer);
    return;
  }
  const std::string desc = platform::stringOf(*answer, "respDesc");
  if (showMsg) MsgHelp::defaultMsgHelp()->showHUDmessage(desc);
  checkComplete(desc);
}

void NVVersionCheck::handleClientUpdate2(const Value& answer) {
  const Value* summary = platform::member(answer, "summary");
  const Value* version = summary ? platform::member(*summary, "version") : nullptr;
  // A missing or non-text version counts as not newer. When this is true, summary is known to be
  // non-null, which the lines after the early return rely on.
  const bool newer = version && version->is_string() &&
                     isNewerVersion(version->get<std::string>(), installedVersion());
  if (!newer) {
    if (showMsg) MsgHelp::defaultMsgHelp()->showHUDmessage(kUpToDate);
    checkComplete(kUpToDate);
    return;
  }
  const bool must = platform::stringOf(*summary, "must") == "y";
  versionUrl = platform::stringOf(*summary, "updateUrl");

  std::string notes = "更新说明";
  if (const Value* items = platform::member(answer, "resultBean"); items && items->is_array()) {
    // Each entry goes on a line of its own: the entries "A" and "B" give the heading followed by
    // two lines.
    for (const Value& item : *items) notes += "\n" + platform::stringOf(item, "updateContent");
  }
  // Before the alert is shown, since the alert's weak reference alone would not keep the checker
  // until the tap.
  waitForTap();
  auto alert = std::make_shared<ui::AlertView>(
      "已发现新版本，请更新", notes, std::weak_ptr<ui::AlertViewDelegate>(shared_from_this()),
      must ? "" : kLater, std::vector<std::string>{kUpdateNow});
  alert->show();
}

void NVVersionCheck::checkComplete(const std::string& text) {
  auto self = shared_from_this();  // the list may hold the last reference
  // The callback is taken out before it runs, so it runs at most once and may itself store a new
  // one by starting another check.
  auto done = std::move(versionCheckComplete_);
  versionCheckComplete_ = nullptr;
  stopWaiting();
  if (done) done(text);
}

void NVVersionCheck::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
  auto self = shared_from_this();
  // The button is told by its title, not its index, which works with and without the postponing
  // button.
  if (alert.buttonTitleAtIndex(buttonIndex) == kUpdateNow && !versionUrl.empty()) {
    ui::Application::shared()->openURL(versionUrl);
  }
  // Postponing also reports the update address; the callback cannot tell the two buttons apart.
  checkComplete(versionUrl);
}

void NVVersionCheck::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {
  // Gone without a tap (dismissed in code): nobody is left to answer.
  stopWaiting();
}

void NVVersionCheck::waitForTap() {
  auto waiting = waitingChecks();
  if (waiting) waiting->checks.push_back(shared_from_this());
}

void NVVersionCheck::stopWaiting() {
  auto waiting = waitingChecks();
  if (!waiting) return;
  // Removes every entry of this checker and does nothing when there is none, so the call after a
  // tap and the one after the dismissal can both come.
  std::erase_if(waiting->checks, [this](const auto& c) { return c.get() == this; });
}
