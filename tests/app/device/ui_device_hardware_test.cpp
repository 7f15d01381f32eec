/*
 * Checks the device facts derived from the system version, the vendor identifier, the bundle
 * identifier and the interface idiom. Each case sets these on the shared device objects or a
 * temporary bundle, then reads the result through static methods. Order matters for the version
 * comparison, which keeps the first version it reads; the device type and idiom follow later
 * changes.
 */
#include "app/device/ui_device_hardware.h"

#include <gtest/gtest.h>

#include "platform/device/device_info.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"
#include "tests/support/orin_test.h"

namespace {

class UIDeviceHardwareTest : public OrinTest {
 protected:
  // Builds a bundle whose Info.plist holds only the identifier. The root is switched last, when
  // the directory and its plist are already in place.
  void useBundleIdentifier(const std::string& id) {
    const std::string root = platform::pathJoin(env.dataRoot(), "bundle");
    ASSERT_TRUE(platform::createDirectories(root));
    ASSERT_TRUE(platform::plist::writeFile(platform::pathJoin(root, "Info.plist"),
                                           {{"CFBundleIdentifier", id}}));
    platform::Bundle::setMainBundleRoot(root);
  }
};

TEST_F(UIDeviceHardwareTest, VersionComparisonPacksUpToThreeNumbersOnce) {
  // The missing third number counts as zero, so 8.1 satisfies 8.1.0 but not 8.1.1. A higher major
  // or minor outweighs the numbers after it: 8.1 is at least 8.0.9 and 7.9.9.
  ui::Device::current().systemVersion = "8.1";
  struct Case {
    std::int64_t major, minor, build;
    bool atLeast;
  } cases[] = {{8, 1, 0, true}, {8, 1, 1, false}, {8, 0, 9, true},
               {7, 9, 9, true},  {8, 2, 0, false}, {9, 0, 0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(UIDeviceHardware::systemVersionEqualsOrGreaterMajor(c.major, c.minor, c.build),
              c.atLeast)
        << c.major << "." << c.minor << "." << c.build;
  }
  ui::Device::current().systemVersion = "9.0";
  EXPECT_FALSE(UIDeviceHardware::systemVersionEqualsOrGreaterMajor(9, 0, 0))
      << "the version read first is kept";
}

TEST_F(UIDeviceHardwareTest, IdentifiersComeFromTheVendorIdentifierAndBundle) {
  useBundleIdentifier("cn.orin.wallet");
  auto& d = ui::Device::current();
  d.identifierForVendor = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8";
  const std::string unique = UIDeviceHardware::uniqueDeviceIdentifier();
  // The digest input is the vendor identifier followed directly by the bundle identifier, with no
  // separator; the flag gives upper-case hex.
  EXPECT_EQ(unique, platform::bytes::md5Hex(
                        "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8cn.orin.wallet", true));
  EXPECT_EQ(unique.size(), 32u);
  const std::string id = UIDeviceHardware::deviceIdentifier();
  ASSERT_EQ(id.size(), 40u);
  EXPECT_EQ(id.substr(0, 32), unique);
  // The longer identifier is the 32 digest characters padded with eight zeros to 40.
  EXPECT_EQ(id.substr(32), "00000000");

  // Without a vendor identifier each call makes up a new one.
  d.systemVersion = "5.1";
  // identifierForVendor still holds its value here; lowering the system version to 5.1 is enough
  // to leave it unused.
  EXPECT_NE(UIDeviceHardware::uniqueDeviceIdentifier(), UIDeviceHardware::uniqueDeviceIdentifier());
  EXPECT_EQ(UIDeviceHardware::deviceIdentifier().size(), 40u);
  EXPECT_EQ(UIDeviceHardware::deviceIdentifier().substr(32), "00000000");
}

TEST_F(UIDeviceHardwareTest, DigestTypeAndIdiom) {
  EXPECT_EQ(UIDeviceHardware::MD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(UIDeviceHardware::MD5("中"), platform::bytes::md5Hex("\xE4\xB8\xAD", true));
  ui::Device::current().systemVersion = "8.1.2";
  EXPECT_EQ(UIDeviceHardware::deviceType(), "IOS,8.1.2,Phone");
  EXPECT_TRUE(UIDeviceHardware::isPhone());
  EXPECT_FALSE(UIDeviceHardware::isPad());
  // The idiom is read anew by each call, so the answers swap at once.
  device::DeviceInfo::shared()->setUserInterfaceIdiom(device::UserInterfaceIdiom::Pad);
  EXPECT_TRUE(UIDeviceHardware::isPad());
  EXPECT_FALSE(UIDeviceHardware::isPhone());
}

}  // namespace
