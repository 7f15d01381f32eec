/*
 * Answers questions about the device from the platform's device records. Version checks compare
 * single packed integers, with the system's own version parsed once and cached. The identifiers
 * build on each other: vendor and bundle identifiers are hashed together, and that hash is then
 * laid over a fixed-length field.
 */
#include "app/device/ui_device_hardware.h"

#include "app/widgets/ns_string_additions.h"
#include "platform/device/device_info.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/format.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/ui/device.h"

namespace {

// Version 7.1.2 becomes 7 * 65536 + 1 * 256 + 2 = 459010. Comparing packed values orders versions
// correctly as long as minor and build stay below 256.
std::int64_t pack(std::int64_t major, std::int64_t minor, std::int64_t build) {
  return major * 65536 + minor * 256 + build;
}

struct PackedVersion {
  std::int64_t value = 0;
};

std::int64_t packedSystemVersion() {
  static platform::Singleton<PackedVersion> s;
  return s.get([] {
           auto parts = platform::text::split(ui::Device::current().systemVersion, ".");
           std::int64_t n[3] = {0, 0, 0};
           // "6.1" gives 6, 1, 0 and packs to 393472; parts after the third are ignored.
           for (std::size_t i = 0; i < parts.size() && i < 3; ++i) {
             n[i] = platform::text::longLongValue(parts[i]);
           }
           auto v = std::make_shared<PackedVersion>();
           v->value = pack(n[0], n[1], n[2]);
           return v;
         })
      ->value;
}

}  // namespace

bool UIDeviceHardware::systemVersionEqualsOrGreaterMajor(std::int64_t major, std::int64_t minor,
                                                         std::int64_t build) {
  return packedSystemVersion() >= pack(major, minor, build);
}

bool UIDeviceHardware::isPad() {
  return device::DeviceInfo::shared()->userInterfaceIdiom() == device::UserInterfaceIdiom::Pad;
}

bool UIDeviceHardware::isPhone() {
  return device::DeviceInfo::shared()->userInterfaceIdiom() == device::UserInterfaceIdiom::Phone;
}

std::string UIDeviceHardware::deviceType() {
  const auto& d = ui::Device::current();
  return platform::format("IOS,%@,%@", d.systemVersion, d.model);
}

std::string UIDeviceHardware::uniqueDeviceIdentifier() {
  const auto& d = ui::Device::current();
  std::string vendor = d.systemVersionNumber() >= 6.0 ? d.identifierForVendor : std::string();
  if (vendor.empty()) vendor = generateGuid();
  return MD5(vendor + platform::Bundle::main()->bundleIdentifier());
}

std::string UIDeviceHardware::deviceIdentifier() {
  std::string id(40, '0');
  std::string unique = uniqueDeviceIdentifier();
  // The 32 hash characters replace the first 32 zeros and leave eight at the end. Both lengths are
  // capped so that the result stays at 40 whatever the hash's length.
  id.replace(0, std::min(unique.size(), id.size()), unique, 0, std::min(unique.size(), id.size()));
  return id;
}

std::string UIDeviceHardware::MD5(const std::string& text) {
  return platform::bytes::md5Hex(text, true);
}
