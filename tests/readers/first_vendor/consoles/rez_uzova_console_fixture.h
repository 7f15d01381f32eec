// The audio EMV reader's test console over a scripted controller, in a
// window, in virtual time: what its tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"
#include "tests/readers/first_vendor/consoles/rez_uzova_fake_controller.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/orin_test.h"

class RezUzovaConsoleTest : public OrinTest {
 public:
  using Calls = std::vector<std::string>;

 protected:
  void open() {
    console = std::make_shared<RezUzova_ViewController>(fake->shared());
    console->consoleLogObserver = [this](const std::string& line) { consoleLines.push_back(line); };
    window = std::make_shared<ui::Window>();
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  std::string label(std::string_view outlet) {
    return std::dynamic_pointer_cast<ui::Label>(driver.find(outlet))->text();
  }
  std::string status() { return label("@lblGeneralData"); }
  std::string debugLog() { return console->txtDebugMessage->text(); }
  // The controller calls since the last ask.
  Calls newCalls() {
    Calls out(fake->calls.begin() + static_cast<std::ptrdiff_t>(seen_), fake->calls.end());
    seen_ = fake->calls.size();
    return out;
  }
  bool logged(std::string_view line) const {
    return std::find(consoleLines.begin(), consoleLines.end(), line) != consoleLines.end();
  }
  // Whether any line holds `text`.
  bool loggedAnywhere(std::string_view text) const {
    return std::any_of(consoleLines.begin(), consoleLines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  // Times one step of `seconds` as the console's operations do.
  void timeAStep(double seconds) {
    console->startDebugTimer();
    env.advance(seconds);
    console->printDebugTimer();
  }
  // The alert on top, nullptr when none shows.
  static std::shared_ptr<ui::AlertView> shownAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }
  // Types into the field of the alert on top and presses the button with
  // the text of `buttonKey`.
  void answerAlert(const std::string& typed, const std::string& buttonKey) {
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << "no alert shows";
    if (auto field = alert->textFieldAtIndex(0)) field->setText(typed);
    driver.alert(consoles::localizedText(buttonKey));
  }

  DeviceTimeZone zone{"Asia/Shanghai"};
  std::vector<std::string> consoleLines;
  std::shared_ptr<FakeRezUzovaController> fake = std::make_shared<FakeRezUzovaController>();
  std::shared_ptr<RezUzova_ViewController> console;
  std::shared_ptr<ui::Window> window;
  ui::Driver driver{[this] { env.runUntilIdle(); }};

 private:
  std::size_t seen_ = 0;
};
