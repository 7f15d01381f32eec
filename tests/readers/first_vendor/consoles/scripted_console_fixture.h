// A test console over a scripted controller, opened in a window as a
// person sees it, in virtual time in Shanghai: what it shows, what it
// writes to the console log and which calls it makes. The PIN pad's and
// the audio EMV reader's console fixtures build on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/orin_test.h"

template <typename Console, typename FakeController>
class ScriptedConsoleTest : public OrinTest {
 public:
  using Calls = std::vector<std::string>;

 protected:
  // Makes the console over `controller`, as its constructor takes the
  // scripted one, and puts it on screen in a new window.
  template <typename Controller>
  void openOver(Controller controller) {
    console = std::make_shared<Console>(std::move(controller));
    console->consoleLogObserver = [this](const std::string& line) { consoleLines.push_back(line); };
    window = std::make_shared<ui::Window>();
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  std::string label(std::string_view outlet) {
    return std::dynamic_pointer_cast<ui::Label>(driver.find(outlet))->text();
  }
  std::string debugLog() { return console->txtDebugMessage->text(); }
  // The calls made since the last look, as the scripted controller records
  // them.
  Calls newCalls() {
    Calls out(fake->calls.begin() + static_cast<std::ptrdiff_t>(seen_), fake->calls.end());
    seen_ = fake->calls.size();
    return out;
  }
  bool logged(std::string_view line) const {
    return std::find(consoleLines.begin(), consoleLines.end(), line) != consoleLines.end();
  }
  // Whether some console-log line holds the text.
  bool loggedPart(std::string_view part) const {
    return std::any_of(consoleLines.begin(), consoleLines.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }
  // The alert on top, null when none is shown.
  static std::shared_ptr<ui::AlertView> shownAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }

  DeviceTimeZone zone{"Asia/Shanghai"};
  std::vector<std::string> consoleLines;
  std::shared_ptr<FakeController> fake = std::make_shared<FakeController>();
  std::shared_ptr<Console> console;
  std::shared_ptr<ui::Window> window;
  ui::Driver driver{[this] { env.runUntilIdle(); }};

 private:
  std::size_t seen_ = 0;
};
