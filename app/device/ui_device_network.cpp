/*
 * Finds the device's address, either as a lookup page prints it or from the local interface list.
 * The public lookup fetches a page from a configurable service, cuts the value out of one input
 * field and falls back to the interface address whenever a step yields nothing usable. The
 * service's base URL is shared state behind a mutex.
 */
#include "app/device/ui_device_network.h"

#include <algorithm>
#include <mutex>

#include "app/widgets/ns_string_number.h"
#include "platform/device/device_info.h"
#include "platform/foundation/singleton.h"
#include "platform/net/http_client.h"

namespace {

struct LookupSetting {
  std::mutex mutex;
  std::string baseURL;
};

std::shared_ptr<LookupSetting> setting() {
  static platform::Singleton<LookupSetting> s;
  return s.get([] { return std::make_shared<LookupSetting>(); });
}

// The page as ASCII text; empty when it cannot be fetched or is not ASCII.
std::string fetchAsciiPage(const std::string& url) {
  auto request = net::Request::create(url);
  // Any status but 200 counts as no page, so the caller falls back to the interface address.
  if (!request->startSynchronous() || request->status() != 200) return {};
  const std::string& body = request->body();
  bool ascii = std::all_of(body.begin(), body.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? body : std::string();
}

}  // namespace

void UIDeviceNetwork::setIPLookupService(std::string baseURL) {
  auto s = setting();
  std::lock_guard lock(s->mutex);
  s->baseURL = std::move(baseURL);
}

std::string UIDeviceNetwork::ipLookupService() {
  auto s = setting();
  std::lock_guard lock(s->mutex);
  // Returns a copy made under the lock, so the blocking fetch in ipWWWAdress does not hold the
  // mutex.
  return s->baseURL;
}

std::string UIDeviceNetwork::ipWWWAdress() {
  const std::string base = ipLookupService();
  std::string page;
  if (!base.empty()) page = fetchAsciiPage(base + "/ip-address-lookup/");
  const std::string marker = kLookupMarker;
  auto at = page.find(marker);
  if (!page.empty() && at != std::string::npos) {
    std::string rest = page.substr(at + marker.size());
    // The rest begins at the field's value; cutting at "/>" leaves the value with its closing
    // quote, which the next line removes.
    std::string address = rest.substr(0, rest.find("/>"));
    std::erase(address, '"');
    // The dots are taken out of a copy so that the number check sees only what lies between them;
    // the address is returned with its dots.
    std::string digits = address;
    std::erase(digits, '.');
    if (isNumberMathsString(digits)) return address;
  }
  return getIPAddress();
}

std::string UIDeviceNetwork::getIPAddress() {
  // This text is the failure value, not an exception or an empty string. ipWWWAdress can return it
  // too, through its fallback.
  std::string address = "error";
  auto list = device::DeviceInfo::shared()->interfaces();
  if (!list) return address;
  for (const auto& r : *list) {
    if (r.family != device::InterfaceFamily::IPv4) continue;
    if (r.name == "en0" || r.name == "en1") address = r.address;
  }
  return address;
}
