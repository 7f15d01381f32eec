/*
 * Tests the byte total taken from the device's network interface list. Each test installs a
 * made-up list in the shared device info and then asks a fresh counter object for the sum.
 * Received and sent bytes are added up separately in 32 bits, and the two totals are then joined
 * in a wider type.
 */
#include "app/device/nv_io_flow_bytes.h"

#include <gtest/gtest.h>

#include "platform/device/device_info.h"
#include "tests/support/orin_test.h"

namespace {

using device::InterfaceFamily;
using device::InterfaceRecord;

// Builds a link-level record with no address, leaving the flags and counters to the caller so each
// row can differ in one condition.
InterfaceRecord link(std::string name, bool up, bool running, bool stats, std::uint32_t in,
                     std::uint32_t out) {
  InterfaceRecord r;
  r.name = std::move(name);
  r.family = InterfaceFamily::Link;
  r.up = up;
  r.running = running;
  r.hasStatistics = stats;
  r.receivedBytes = in;
  r.sentBytes = out;
  return r;
}

class NVIOFlowBytesTest : public OrinTest {
 protected:
  std::shared_ptr<device::DeviceInfo> info = device::DeviceInfo::shared();
};

TEST_F(NVIOFlowBytesTest, CountsLiveLinkRecordsWithCountersLoopbackLeftOut) {
  InterfaceRecord address{"en0", InterfaceFamily::IPv4, "10.0.0.2", true, true, true, 7, 7};
  info->setInterfaceList({
      link("en0", true, true, true, 1000, 200),
      link("pdp_ip0", false, true, true, 30, 4),     // running counts
      link("en1", true, false, true, 5, 5),          // up counts
      link("en2", false, false, true, 900, 900),     // neither: left out
      link("awdl0", true, true, false, 800, 800),    // no counters: left out
      link("lo0", true, true, true, 50000, 50000),   // loopback: left out
      link("lo", true, true, true, 50000, 50000),
      address,                                       // address records: left out
  });
  // Only en0, pdp_ip0 and en1 remain, giving 1239. The excluded rows carry other amounts, so
  // wrongly counting one would change the sum.
  EXPECT_EQ(NVIOFlowBytes().intgetInterfaceBytes(), 1000 + 200 + 30 + 4 + 5 + 5);
}

TEST_F(NVIOFlowBytesTest, SumsWrapAt32BitsAndAnUnreadableListCountsZero) {
  info->setInterfaceList({link("en0", true, true, true, 0xFFFFFFF0u, 0x10u),
                          link("en1", true, true, true, 0x20u, 0xFFFFFFFFu)});
  // received 0x10 (wrapped), sent 0x0F (wrapped), sum 0x1F.
  EXPECT_EQ(NVIOFlowBytes().intgetInterfaceBytes(), 0x1F);
  // The largest 32-bit value would read as -1 in a signed 32-bit result, so this needs the wider
  // return type.
  info->setInterfaceList({link("en0", true, true, true, 0xFFFFFFFFu, 0)});
  EXPECT_EQ(NVIOFlowBytes().intgetInterfaceBytes(), 4294967295LL) << "never negative";
  // The list from the previous step is still installed, so the zero comes from the failed read and
  // not from an empty list.
  info->setInterfaceListFails(true);
  EXPECT_EQ(NVIOFlowBytes().intgetInterfaceBytes(), 0);
}

}  // namespace
