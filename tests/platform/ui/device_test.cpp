#include "platform/ui/device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/test_environment.h"

namespace {

// Screens decide by these values; a test sets them for its own world only.
TEST(DeviceTest, FoundationVersionAndMachineNameAreSetForOneTestWorld) {
  {
    platform::TestEnvironment env;
    ui::Device& device = ui::Device::current();
    // The phone the app runs on by default is newer than the releases
    // before system 7 (Foundation 993 and below).
    EXPECT_GT(std::floor(device.foundationVersionNumber), 993);
    EXPECT_EQ(device.machineName, "iPhone6,1");

    device.foundationVersionNumber = 993.0;
    device.machineName = "iPhone7,2";
    EXPECT_EQ(ui::Device::current().foundationVersionNumber, 993.0);
    EXPECT_EQ(ui::Device::current().machineName, "iPhone7,2");
  }
  platform::TestEnvironment next;
  EXPECT_EQ(ui::Device::current().foundationVersionNumber, 1140.11);
  EXPECT_EQ(ui::Device::current().machineName, "iPhone6,1");
}

}  // namespace
