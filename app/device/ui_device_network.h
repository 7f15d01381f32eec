// The device's network addresses: the public address as a lookup page
// tells it, and the IPv4 address of the phone's Wi-Fi/cellular interfaces.
#pragma once

#include <string>

class UIDeviceNetwork {
 public:
  // The public IPv4 address from the lookup service's page
  // "/ip-address-lookup/"; the interface address (getIPAddress) when the
  // page cannot be had or holds no address. Blocks while it fetches.
  static std::string ipWWWAdress();
  // The IPv4 address of "en0" or "en1" (the later listed wins when both
  // have one); "error" when there is none or the list cannot be read.
  static std::string getIPAddress();

  // The lookup service ("http://host[:port]"); none by default, and then
  // nothing is fetched.
  static void setIPLookupService(std::string baseURL);
  static std::string ipLookupService();

  // The page's text input that holds the address, up to the opening quote
  // of its value.
  static constexpr const char* kLookupMarker =
      "<input type=\"text\" name=\"IP\" class=\"ip-lookup-box\" value=\"";
};
