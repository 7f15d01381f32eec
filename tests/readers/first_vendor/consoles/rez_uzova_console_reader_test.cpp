// The audio EMV reader's test console over the real controllers and the
// simulated reader in the jack: plug state and the audio link.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "readers/first_vendor/consoles/console_platform.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"

namespace {

class RezUzovaConsoleWithReaderTest : public EmvControllerTest {
 protected:
  void open() {
    console = std::make_shared<RezUzova_ViewController>();
    window = std::make_shared<ui::Window>();
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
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

  std::shared_ptr<sim::EmvAudioReader> reader = std::make_shared<sim::EmvAudioReader>();
  std::shared_ptr<RezUzova_ViewController> console;
  std::shared_ptr<ui::Window> window;
  ui::Driver driver{[this] { env.runUntilIdle(); }};
};

TEST_F(RezUzovaConsoleWithReaderTest, ShowsTheReaderComingAndGoingAndStartsAudio) {
  open();
  EXPECT_EQ(status(), consoles::localizedText("DeviceUnplugged"));
  reader->plugIn();
  ASSERT_TRUE(waitFor([&] { return status() == "getEmvCardNumber ..."; }, 3)) << status();
  driver.tap("Start Audio");
  EXPECT_EQ(status(), "Audio functio has been started.");
  reader->unplug();
  ASSERT_TRUE(waitFor([&] { return status() == consoles::localizedText("DeviceUnplugged"); }, 3)) << status();
}

TEST_F(RezUzovaConsoleWithReaderTest, ShowsAReaderAlreadyInTheJack) {
  reader->plugIn();
  env.runUntilIdle();
  open();
  EXPECT_EQ(status(), consoles::localizedText("DevicePlugged"));
}

}  // namespace
