// The PIN pad's test console against a scripted controller, opened in a
// window as a person sees it, in virtual time: what it shows, what it
// writes to the console log and which calls it makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "tests/readers/first_vendor/consoles/dire_ruz_fake_controller.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/orin_test.h"

class DireRuzConsoleTest : public OrinTest {
 protected:
  using Calls = std::vector<std::string>;

  // Calls as the scripted controller records them.
  static constexpr const char* kCheckCardModeZero = R"(checkCard {"checkCardMode":0})";
  static constexpr const char* kSampleAmountCall =
      "setAmount 123.45 cashback= currency=840 type=6 characters=18,37,26";
  static constexpr const char* kAmountEntry = "enableInputAmount 840 [18,37,26]";

  void open() {
    console = std::make_shared<DireRuz_ViewController>(fake);
    console->consoleLogObserver = [this](const std::string& line) { consoleLines.push_back(line); };
    window = std::make_shared<ui::Window>();
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  std::string label(std::string_view outlet) {
    return std::dynamic_pointer_cast<ui::Label>(driver.find(outlet))->text();
  }
  // The general message, also under an alert.
  std::string status() { return console->lblGeneralData->text(); }
  bool logged(const std::string& line) const {
    return std::find(consoleLines.begin(), consoleLines.end(), line) != consoleLines.end();
  }
  // Whether some console-log line holds the text.
  bool loggedPart(const std::string& part) const {
    return std::any_of(consoleLines.begin(), consoleLines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  std::string deviceList() { return console->txtScanDeviceList->text(); }
  std::string debugLog() { return console->txtDebugMessage->text(); }
  // The readers of the list report, as the controller reports them.
  void report(const std::shared_ptr<FoundReaders>& readers) {
    console->onDireRuzBTv4DeviceListRefresh(readers->list());
    env.runUntilIdle();
  }
  // The calls made since the last look.
  Calls newCalls() {
    Calls out(fake->calls.begin() + static_cast<std::ptrdiff_t>(seen_), fake->calls.end());
    seen_ = fake->calls.size();
    return out;
  }
  // The tester picks a segment of the control with the tag (-1: none).
  void choose(int tag, int segment) {
    auto control = std::dynamic_pointer_cast<ui::SegmentedControl>(console->view()->viewWithTag(tag));
    ASSERT_TRUE(control) << tag;
    control->setSelectedSegmentIndex(segment);
  }
  // The three switches of the automatic answers, and the debug switch.
  void automatic(bool amount, bool application, bool finalConfirm) {
    console->switchIsAutoSetAmount->setOn(amount);
    console->switchIsAutoSelectApplication->setOn(application);
    console->switchIsAutoFinalConfirm->setOn(finalConfirm);
  }
  // The alert on top, null when none is shown.
  static std::shared_ptr<ui::AlertView> shownAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }
  static std::string text(const std::string& key) { return consoles::localizedText(key); }

  DeviceTimeZone zone{"Asia/Shanghai"};
  std::vector<std::string> consoleLines;
  std::shared_ptr<FakeDireRuzController> fake = std::make_shared<FakeDireRuzController>();
  std::shared_ptr<DireRuz_ViewController> console;
  std::shared_ptr<ui::Window> window;
  ui::Driver driver{[this] { env.runUntilIdle(); }};

 private:
  std::size_t seen_ = 0;
};
