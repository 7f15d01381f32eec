/*
 * Answers questions about the device from settings kept under one mutex, and reads the network
 * interfaces from the operating system when no fixed list is set. An interface query first looks
 * at the configured failure and the fixed list, then walks the machine's list and renames its
 * records. The other getters return copies of stored values, so callers hold nothing that a later
 * setter could change.
 */
#include "platform/device/device_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include "platform/foundation/singleton.h"

namespace device {

namespace {

std::optional<std::vector<InterfaceRecord>> machineInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::vector<InterfaceRecord> out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    InterfaceRecord r;
    r.name = a->ifa_name ? a->ifa_name : "";
    r.up = (a->ifa_flags & IFF_UP) != 0;
    r.running = (a->ifa_flags & IFF_RUNNING) != 0;
    // An entry may come without an address. It then counts as AF_UNSPEC and is still listed, with
    // family Other and an empty address.
    int family = a->ifa_addr ? a->ifa_addr->sa_family : AF_UNSPEC;
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET) {
      r.family = InterfaceFamily::IPv4;
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) r.address = text;
    } else if (family == AF_INET6) {
      r.family = InterfaceFamily::IPv6;
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) r.address = text;
    } else if (family == AF_PACKET) {
      r.family = InterfaceFamily::Link;
      if (a->ifa_data) {
        // On Linux the data of an AF_PACKET entry is rtnl_link_stats, whose counters are 32 bits
        // wide: after 4294967295 bytes they start again at 0, so a difference of two readings must
        // allow for the wrap.
        const auto* stats = static_cast<const rtnl_link_stats*>(a->ifa_data);
        r.hasStatistics = true;
        r.receivedBytes = stats->rx_bytes;
        r.sentBytes = stats->tx_bytes;
      }
    }
    out.push_back(std::move(r));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace

std::shared_ptr<DeviceInfo> DeviceInfo::shared() {
  static platform::Singleton<DeviceInfo> s;
  return s.get([] { return std::make_shared<DeviceInfo>(); });
}

// A configured failure beats a fixed list, and a fixed list beats the machine's. The names are
// copied so that the system is asked without holding the lock.
std::optional<std::vector<InterfaceRecord>> DeviceInfo::interfaces() const {
  std::map<std::string, std::string> names;
  {
    std::lock_guard lock(mutex_);
    if (fails_) return std::nullopt;
    if (fixed_) return fixed_;
    names = names_;
  }
  auto list = machineInterfaces();
  if (!list) return list;
  for (auto& r : *list) {
    // An interface has several records and each is renamed: with "eth0" mapped to "en0", its link,
    // IPv4 and IPv6 records all become "en0".
    auto it = names.find(r.name);
    if (it != names.end()) r.name = it->second;
  }
  return list;
}

void DeviceInfo::setInterfaceNames(std::map<std::string, std::string> names) {
  std::lock_guard lock(mutex_);
  names_ = std::move(names);
}

std::map<std::string, std::string> DeviceInfo::interfaceNames() const {
  std::lock_guard lock(mutex_);
  return names_;
}

UserInterfaceIdiom DeviceInfo::userInterfaceIdiom() const {
  std::lock_guard lock(mutex_);
  return idiom_;
}

std::optional<Carrier> DeviceInfo::carrier() const {
  std::lock_guard lock(mutex_);
  return carrier_;
}

void DeviceInfo::setInterfaceList(std::vector<InterfaceRecord> records) {
  std::lock_guard lock(mutex_);
  fixed_ = std::move(records);
}

void DeviceInfo::setInterfaceListFails(bool fails) {
  std::lock_guard lock(mutex_);
  fails_ = fails;
}

// Clears both overrides, since either one alone would still hide the machine's list; the name map
// stays in force.
void DeviceInfo::useMachineInterfaces() {
  std::lock_guard lock(mutex_);
  fixed_.reset();
  fails_ = false;
}

void DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
  std::lock_guard lock(mutex_);
  idiom_ = idiom;
}

void DeviceInfo::setCarrier(std::optional<Carrier> carrier) {
  std::lock_guard lock(mutex_);
  carrier_ = std::move(carrier);
}

}  // namespace device
