// The PIN pad's test console against a scripted controller, opened in a
// window as a person sees it, in virtual time: what it shows, what it
// writes to the console log and which calls it makes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "tests/readers/first_vendor/consoles/dire_ruz_fake_controller.h"
#include "tests/readers/first_vendor/consoles/scripted_console_fixture.h"

class DireRuzConsoleTest
    : public ScriptedConsoleTest<DireRuz_ViewController, FakeDireRuzController> {
 protected:
  // Calls as the scripted controller records them.
  static constexpr const char* kCheckCardModeZero = R"(checkCard {"checkCardMode":0})";
  static constexpr const char* kSampleAmountCall =
      "setAmount 123.45 cashback= currency=840 type=6 characters=18,37,26";
  static constexpr const char* kAmountEntry = "enableInputAmount 840 [18,37,26]";

  void open() { openOver(fake); }
  // The general message, also under an alert.
  std::string status() { return console->lblGeneralData->text(); }
  std::string deviceList() { return console->txtScanDeviceList->text(); }
  // The readers of the list report, as the controller reports them.
  void report(const std::shared_ptr<FoundReaders>& readers) {
    console->onDireRuzBTv4DeviceListRefresh(readers->list());
    env.runUntilIdle();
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
  static std::string text(const std::string& key) { return consoles::localizedText(key); }
};
