// ConnectionPlugin: a web app's server requests. `safeAjax` sends the
// page's parameter dictionary (argument 1) to the payment server from a
// background worker and answers the page with the parsed answer: success
// when its respCode is "0000", error with the dictionary otherwise, error
// "Error" on a transport failure or when the request has waited more than
// 30 s (checked whenever an answer of this plug-in is parsed).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/web/container_plugin.h"
#include "platform/foundation/clock.h"

namespace net {
class Request;
}

class ConnectionPlugin : public ContainerPlugin {
 public:
  static constexpr platform::TimeInterval kExpiry = 30;

  ConnectionPlugin();

  // Starts with no pending request.
  void pluginInitialize() override;

  void safeAjax(const web::InvokedUrlCommand& command);

  // The outcome of the pending request `entry` (main thread).
  void requestFinished(std::uint64_t entry, const std::shared_ptr<net::Request>& request);
  void requestFailed(std::uint64_t entry);

  // Requests waiting for their answer.
  std::size_t pendingRequests() const;

 private:
  // One pending request: the HTTP request (once started), the command to
  // answer and when it was sent.
  struct Pending {
    std::uint64_t entry = 0;
    std::shared_ptr<net::Request> request;
    web::InvokedUrlCommand command;
    platform::TimeInterval started = 0;
  };

  // The entry's place in requestPoll_, or its end when it is gone; under mutex_.
  std::vector<Pending>::iterator find(std::uint64_t entry);
  // Fails every entry sent more than kExpiry ago.
  void sweep();

  // Shared by the background start and the main-thread answers.
  mutable std::mutex mutex_;
  std::vector<Pending> requestPoll_;
  std::uint64_t nextEntry_ = 1;
};
