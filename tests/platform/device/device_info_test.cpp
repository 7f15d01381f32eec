/*
 * Checks the network interface list, device idiom and carrier that a shared info object reports.
 * Tests either read the machine's own interfaces or replace them with a fixed or failing list.
 */
#include "platform/device/device_info.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/orin_test.h"

namespace {

using device::DeviceInfo;
using device::InterfaceFamily;
using device::InterfaceRecord;

class DeviceInfoTest : public OrinTest {
 protected:
  std::shared_ptr<DeviceInfo> info = DeviceInfo::shared();
};

TEST_F(DeviceInfoTest, MachineListCarriesLoopbackUnderTheConfiguredName) {
  // Maps the machine's name "lo" to "lo0". The record is renamed and not duplicated, so no "lo"
  // may remain.
  info->setInterfaceNames({{"lo", "lo0"}});
  auto list = info->interfaces();
  ASSERT_TRUE(list);
  auto lo = std::find_if(list->begin(), list->end(), [](const InterfaceRecord& r) {
    return r.name == "lo0" && r.family == InterfaceFamily::IPv4;
  });
  ASSERT_NE(lo, list->end());
  EXPECT_EQ(lo->address, "127.0.0.1");
  EXPECT_TRUE(lo->up);
  EXPECT_TRUE(std::none_of(list->begin(), list->end(),
                           [](const InterfaceRecord& r) { return r.name == "lo"; }));
}

TEST_F(DeviceInfoTest, TestFaceReplacesOrBreaksTheList) {
  info->setInterfaceList({{"en0", InterfaceFamily::IPv4, "10.1.2.3", true, true}});
  ASSERT_TRUE(info->interfaces());
  EXPECT_EQ(info->interfaces()->at(0).address, "10.1.2.3");
  info->setInterfaceListFails(true);
  // A failure yields no list at all, which differs from an empty one. Going back to the machine's
  // interfaces also ends the failure.
  EXPECT_FALSE(info->interfaces());
  info->useMachineInterfaces();
  EXPECT_TRUE(info->interfaces());
}

TEST_F(DeviceInfoTest, IdiomAndCarrier) {
  EXPECT_EQ(info->userInterfaceIdiom(), device::UserInterfaceIdiom::Phone);
  ASSERT_TRUE(info->carrier());
  EXPECT_EQ(info->carrier()->mobileNetworkCode, "00");
  info->setCarrier(std::nullopt);
  EXPECT_FALSE(info->carrier());
}

}  // namespace
