// The terminal driver's conversions, version checks and device record.
#include "readers/terminal/tool.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/foundation/date_format.h"
#include "readers/terminal/my_device.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/orin_test.h"

using platform::bytes::Bytes;

namespace {

TEST(TerminalToolTest, HexTextAndNumbers) {
  struct LengthCase {
    int value, width;
    std::string text;
  };
  // The width is a minimum, not a limit: 36 is hex 24 and gains two zeros, while 70000 is hex
  // 11170, five digits, and keeps them all.
  for (const LengthCase& c : {LengthCase{36, 4, "0024"}, {300, 4, "012C"}, {70000, 4, "11170"}, {0, 2, "00"}}) {
    EXPECT_EQ(Tool::formatLenth(c.value, c.width), c.text) << c.value;
  }
  EXPECT_EQ(Tool::intToHex(0), "0");
  EXPECT_EQ(Tool::intToHex(255), "FF");
  EXPECT_EQ(Tool::createZero(0), "");
  EXPECT_EQ(Tool::createZero(3), "000");
  EXPECT_EQ(Tool::convertByteToString(0x0A), "0A");

  struct HexCase {
    std::string text;
    Bytes bytes;
  };
  // Digits are taken in pairs, in either case, and an unpaired last digit is dropped, so "0a1B2"
  // gives two bytes. A pair counts up to its first character that is not a hex digit: "1G" gives 1
  // and "G1" gives 0.
  for (const HexCase& c : {HexCase{"0a1B2", {0x0A, 0x1B}}, {"1G", {0x01}}, {"G1", {0x00}}, {"", {}},
                           {"ff00", {0xFF, 0x00}}}) {
    EXPECT_EQ(stringToHexData(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(dataToHexString(Bytes{0x0A, 0xFF}), "0AFF");
}

TEST(TerminalToolTest, TheFirstDifferingComponentDecidesWhichVersionIsNewer) {
  struct Case {
    std::optional<std::string> version;
    bool newer;
  };
  // Components compare as numbers, so 12 is above 8 although its text would sort first. An equal
  // version is not newer.
  const Case cases[] = {
      {"APP_V1.5.9\r\n", true},
      {"APP_V1.5.8", false},
      {"APP_V1.4.9", false},  // 4 is below 5 at the second position
      {"1.6.0", false},       // no "_V": nothing to compare
      {std::nullopt, true},
      {"APP_V2", true},       // only the positions both have count
      {"ZF200_V1.5.12\r\n", true},
      {"APP_V1.10.0", true},
      {"APP_V1.5.8.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool::comPareVersion(c.version, "1.5.8"), c.newer) << c.version.value_or("(absent)");
  }
}

TEST(TerminalToolTest, ATerminalBelowApplication1511ShouldBeUpdated) {
  struct Case {
    std::optional<std::string> version;
    int needUpdate;
  };
  // Here a shorter version counts as below: "1.5" needs the update although the positions it
  // shares with 1.5.11 are equal. Text without "_V" asks for none.
  const Case cases[] = {{std::nullopt, 1},
                        {"ZF200_V1.5.10\r\n", 1},
                        {"ZF200_V1.4.99", 1},
                        {"ZF200_V1.5", 1},
                        {"ZF200_V1.5.11\r\n", 0},
                        {"ZF200_V1.5.12\r\n", 0},
                        {"ZF200_V2.0", 0},
                        {"1.4.0", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(MyDevice::needUpdateFor(c.version), c.needUpdate) << c.version.value_or("(absent)");
  }
  const MyDevice empty;
  EXPECT_EQ(empty.needUpdate, 0);
  EXPECT_FALSE(empty.psam);
}

TEST(TerminalToolTest, RandomTextIsHexDigitsOfEveryValue) {
  const std::string a = Tool::createRandStr(2000);
  ASSERT_EQ(a.size(), 2000u);
  // The set sorts and drops repeats, so one comparison shows that all sixteen digits occur and
  // nothing else does; 2000 draws make a missing digit practically impossible.
  const std::set<char> seen(a.begin(), a.end());
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "0123456789ABCDEF");
  EXPECT_NE(Tool::createRandStr(32), Tool::createRandStr(32));
  EXPECT_EQ(Tool::createRandStr(0), "");
}

class TerminalDateTest : public OrinTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};
};

TEST_F(TerminalDateTest, DatesAreTheDevicesLocalTime) {
  EXPECT_EQ(Tool::getDate(), "20240506100000");
  // 10:00:00 plus 65 s is 10:01:05, of which formatDate leaves out the seconds.
  env.advance(65);
  EXPECT_EQ(Tool::formatDate(), "2024-05-06 10:01");
}

}  // namespace
