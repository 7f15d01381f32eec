// The audio EMV reader's test console over a scripted controller, in a
// window, in virtual time: what its tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"
#include "tests/readers/first_vendor/consoles/rez_uzova_fake_controller.h"
#include "tests/readers/first_vendor/consoles/scripted_console_fixture.h"

class RezUzovaConsoleTest
    : public ScriptedConsoleTest<RezUzova_ViewController, FakeRezUzovaController> {
 protected:
  void open() { openOver(fake->shared()); }
  std::string status() { return label("@lblGeneralData"); }
  // Times one step of `seconds` as the console's operations do.
  void timeAStep(double seconds) {
    console->startDebugTimer();
    env.advance(seconds);
    console->printDebugTimer();
  }
  // Types into the field of the alert on top and presses the button with
  // the text of `buttonKey`.
  void answerAlert(const std::string& typed, const std::string& buttonKey) {
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << "no alert shows";
    if (auto field = alert->textFieldAtIndex(0)) field->setText(typed);
    driver.alert(consoles::localizedText(buttonKey));
  }
};
