// The unified console's online step through its simulator-server link: the
// address typed in the console, the link's entries on top of the console's
// log, the answer handed to the controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"
#include "tests/sim/first_vendor/online_simulator.h"

namespace {

class EmvDeviceConsoleLinkTest : public EmvDeviceConsoleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    EmvDeviceConsoleTest::SetUp();
    console->simulatorServerLink()->setPort(server.port());
  }
  bool called(const std::string& call) {
    return std::find(fake->calls.begin(), fake->calls.end(), call) != fake->calls.end();
  }

  sim::OnlineSimulator server{0};
};

TEST_F(EmvDeviceConsoleLinkTest, TheRequestGoesToTheTypedAddressAndTheAnswerToTheController) {
  driver.clear("@txtSimulatorServerIpAddress");
  driver.type("@txtSimulatorServerIpAddress", "127.0.0.1");
  console->startStreamSocket();
  console->simulatorServerLink()->beginTransaction();
  console->simulatorServerLink()->setTempOnlineProcessTlv("AABBCC");
  console->sendStreamData("AABBCC");
  ASSERT_TRUE(env.runUntil([&] { return called("sendOnlineProcessResult 8A023030"); })) << log();
  ASSERT_EQ(server.records().size(), 1u);
  EXPECT_EQ(server.records()[0], (sim::OnlineSimulator::Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0x03}));
  // The link's entries, newest on top of the console's own log.
  EXPECT_TRUE(log().starts_with("\n🔶****** TCP/IP Close Stream ******")) << log();
  const auto ip = log().find("\n*** IP: 127.0.0.1 ***\n");
  ASSERT_NE(ip, std::string::npos) << log();
  EXPECT_GT(ip, log().find("Send TLV to Simulator Server (Retry: 0)")) << "the oldest entry lowest";
  EXPECT_EQ(console->simulatorServerLink()->tempOnlineProcessResult(), "8A023030");
}

}  // namespace
