// What the device tells about itself beyond the screen object: its network
// interfaces (the machine's own list, with the Linux interface names that
// stand for the phone's interfaces configurable), its interface idiom and
// the carrier of its SIM. The test face replaces any of them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {

enum class InterfaceFamily { IPv4, IPv6, Link, Other };

// One record of the interface list, as getifaddrs lists them: each
// interface has a link-layer record (with its byte counters) and one
// record per address.
struct InterfaceRecord {
  std::string name;
  InterfaceFamily family = InterfaceFamily::Other;
  std::string address;  // dotted IPv4 or IPv6 text; empty for link records
  bool up = false;
  bool running = false;
  // Link records carry the counters; the platform keeps them in 32 bits.
  bool hasStatistics = false;
  std::uint32_t receivedBytes = 0;
  std::uint32_t sentBytes = 0;
};

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

struct Carrier {
  std::string carrierName;
  std::string mobileCountryCode;
  std::string mobileNetworkCode;
  std::string isoCountryCode;
};

class DeviceInfo {
 public:
  static std::shared_ptr<DeviceInfo> shared();

  // The interface list with the configured names in place of the
  // machine's; nothing when the list cannot be read.
  std::optional<std::vector<InterfaceRecord>> interfaces() const;

  // Configuration: machine interface name -> the phone's name ("eth0" ->
  // "en0"). Unlisted names stay as they are.
  void setInterfaceNames(std::map<std::string, std::string> names);
  std::map<std::string, std::string> interfaceNames() const;

  UserInterfaceIdiom userInterfaceIdiom() const;
  // The SIM's carrier; nothing without a SIM.
  std::optional<Carrier> carrier() const;

  // ---- Test face ----
  // A fixed list in place of the machine's (names taken as given).
  void setInterfaceList(std::vector<InterfaceRecord> records);
  void setInterfaceListFails(bool fails);
  void useMachineInterfaces();
  void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
  void setCarrier(std::optional<Carrier> carrier);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> names_;
  std::optional<std::vector<InterfaceRecord>> fixed_;
  bool fails_ = false;
  UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
  std::optional<Carrier> carrier_ = Carrier{"中国移动", "460", "00", "cn"};
};

}  // namespace device
