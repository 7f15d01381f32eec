/*
 * Adds up the received and sent counters of the qualifying network interfaces.
 */
#include "app/device/nv_io_flow_bytes.h"

#include "platform/device/device_info.h"

std::int64_t NVIOFlowBytes::intgetInterfaceBytes() const {
  auto list = device::DeviceInfo::shared()->interfaces();
  if (!list) return 0;
  std::uint32_t received = 0;
  std::uint32_t sent = 0;
  for (const auto& r : *list) {
    if (r.family != device::InterfaceFamily::Link) continue;
    if (!r.up && !r.running) continue;
    if (!r.hasStatistics) continue;
    if (r.name.starts_with("lo")) continue;
    received += r.receivedBytes;
    sent += r.sentBytes;
  }
  // Unsigned wrap before widening keeps the result non-negative: 4294967295 received and 2 sent
  // give 1.
  return static_cast<std::uint32_t>(received + sent);
}
