// The PIN pad's test console over the real controllers and the simulated
// pad on the Bluetooth LE radio: scan, list, connect.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"

namespace {

class DireRuzConsoleWithPadTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    pad->switchOn();
    env.runUntilIdle();
    console = std::make_shared<DireRuz_ViewController>();
    window = std::make_shared<ui::Window>();
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override {
    pad->switchOff();
    EmvControllerTest::TearDown();
  }
  bool waitFor(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      env.runUntilIdle();
      if (done()) return true;
      env.advance(0.05);
    }
    env.runUntilIdle();
    return done();
  }
  std::string status() const { return console->lblGeneralData->text(); }

  std::shared_ptr<sim::EmvBlePad> pad = sim::EmvBlePad::create();
  std::shared_ptr<DireRuz_ViewController> console;
  std::shared_ptr<ui::Window> window;
  ui::Driver driver{[this] { env.runUntilIdle(); }};
};

TEST_F(DireRuzConsoleWithPadTest, ScansListsAndConnectsThePad) {
  driver.tap("Scan BTv4");
  const std::string listed = std::string("[1] ") + sim::EmvBlePad::kName + "\n";
  ASSERT_TRUE(waitFor([&] { return console->txtScanDeviceList->text() == listed; }, 5))
      << console->txtScanDeviceList->text() << "\n" << status();
  driver.tap("Connect 1");
  EXPECT_EQ(status(), "Connecting [1]");
  ASSERT_TRUE(waitFor([&] { return status() == "onBTv4Connected"; }, 6)) << status();
  EXPECT_EQ(platform::UserDefaults::standard()->stringForKey("BTDeviceUUID"), sim::EmvBlePad::kIdentifier);
  EXPECT_NE(console->txtDebugMessage->text().find("onBTv4Connected\n"), std::string::npos);

  driver.tap("Disconnect BTv4");
  ASSERT_TRUE(waitFor([&] { return status().rfind("onBTv4Disconnected\n", 0) == 0; }, 3)) << status();
}

}  // namespace
