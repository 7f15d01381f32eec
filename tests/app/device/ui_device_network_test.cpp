/*
 * Checks how the phone's own address is picked from a list of network interfaces, and how the
 * public address is cut out of a web page with the interface address as fallback. Interface lists
 * are injected through the shared device information object. The page comes from a small HTTP
 * server on a loopback port, run on its own thread for the length of one table row, so the lookup
 * goes through a real socket.
 */
#include "app/device/ui_device_network.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/device/device_info.h"
#include "tests/support/orin_test.h"

namespace {

using device::InterfaceFamily;
using device::InterfaceRecord;

// Sets both trailing flags, as the hand-written records below also do, so the rows differ only in
// name, family, address and order.
InterfaceRecord ipv4(std::string name, std::string address) {
  return {std::move(name), InterfaceFamily::IPv4, std::move(address), true, true};
}

class UIDeviceNetworkTest : public OrinTest {
 protected:
  std::shared_ptr<device::DeviceInfo> info = device::DeviceInfo::shared();
};

TEST_F(UIDeviceNetworkTest, InterfaceAddressOfEnZeroOrOneTheLaterListedWinning) {
  struct Case {
    std::vector<InterfaceRecord> list;
    const char* address;
  } cases[] = {
      {{ipv4("lo0", "127.0.0.1"), ipv4("en0", "192.168.1.20")}, "192.168.1.20"},
      {{ipv4("en1", "10.0.0.7"), ipv4("en0", "192.168.1.20")}, "192.168.1.20"},
      {{ipv4("en0", "192.168.1.20"), ipv4("en1", "10.0.0.7")}, "10.0.0.7"},
      {{ipv4("en0", "192.168.1.20"), {"en1", InterfaceFamily::IPv6, "fe80::1", true, true}},
       "192.168.1.20"},
      {{ipv4("lo0", "127.0.0.1"), ipv4("pdp_ip0", "100.64.0.1"),
        {"en0", InterfaceFamily::Link, "", true, true}},
       "error"},
  };
  // Rows two and three hold the same records in opposite order, and the later one wins each time.
  // The IPv6 en1 and the link-level en0 do not count, so row four keeps the IPv4 address and row
  // five ends in "error".
  for (const auto& c : cases) {
    info->setInterfaceList(c.list);
    EXPECT_EQ(UIDeviceNetwork::getIPAddress(), c.address);
  }
  // A failed listing gives the same word as a list without a match.
  info->setInterfaceListFails(true);
  EXPECT_EQ(UIDeviceNetwork::getIPAddress(), "error");
}

TEST_F(UIDeviceNetworkTest, MachineInterfacesCountUnderTheirConfiguredPhoneNames) {
  info->setInterfaceNames({{"lo", "en0"}});  // loopback stands in for Wi-Fi here
  EXPECT_EQ(UIDeviceNetwork::getIPAddress(), "127.0.0.1");
}

// The public address-lookup service on loopback: answers every request
// with one page until it is dropped.
class LookupService {
 public:
  // Port 0 lets the system choose a free port, which getsockname then reads back for base(). The
  // socket is already listening when the constructor returns, so a client can connect before the
  // thread reaches accept.
  explicit LookupService(std::string page) : page_(std::move(page)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "no loopback port";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LookupService() {
    // The flag ends the loop if the thread is busy with a client, and shutdown wakes it if it is
    // blocked in accept. Joining comes last, so the thread is gone before the members it uses are
    // destroyed. After a failed setup no thread exists, hence the joinable check.
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!stopping_) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[1024];
      // A request may arrive in pieces, so reading goes on until the blank line that ends the
      // headers, or until the client closes.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // The blank after the path makes the match exact: a longer path or a query string gets the
      // 404.
      bool known = request.starts_with("GET /ip-address-lookup/ ");
      std::string body = known ? page_ : "not found";
      std::string answer = std::string(known ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                           "\r\nContent-Type: text/html\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      std::size_t sent = 0;
      // write may take only part of the answer, so sending resumes at the first byte not yet sent.
      while (sent < answer.size()) {
        ssize_t n = write(client, answer.data() + sent, answer.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      close(client);
    }
  }

  std::string page_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST_F(UIDeviceNetworkTest, PublicAddressFromTheLookupPageElseTheInterfaceAddress) {
  info->setInterfaceList({ipv4("en0", "192.168.1.20")});
  // This has to come before the loop, which configures a service.
  EXPECT_EQ(UIDeviceNetwork::ipWWWAdress(), "192.168.1.20") << "no service configured";

  // Taking the marker from the tested class keeps the pages in step with what it searches for.
  const std::string marker = UIDeviceNetwork::kLookupMarker;
  struct Case {
    std::string page;
    const char* address;
  } cases[] = {
      {"<html><form>" + marker + "58.246.10.3\"/></form></html>", "58.246.10.3"},
      {"<p>" + marker + "58.246.10.3\" /></p>", "192.168.1.20"},  // a blank is no digit
      {"<p>" + marker + "unknown\"/></p>", "192.168.1.20"},
      {"<p>no lookup box here</p>", "192.168.1.20"},
      {"<p>" + marker + "58.246.10.3\"/>中</p>", "192.168.1.20"},  // not ASCII: no page
  };
  for (const auto& c : cases) {
    // Each row has its own server on its own port, so the address must be set again every time.
    LookupService service(c.page);
    UIDeviceNetwork::setIPLookupService(service.base());
    EXPECT_EQ(UIDeviceNetwork::ipWWWAdress(), c.address) << c.page;
  }
}

}  // namespace
