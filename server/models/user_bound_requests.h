// Requests whose answers belong to one user. A balance or user-information
// query sent while one user was signed in may be answered after that user
// signed out and another signed in; its answer then describes the one
// before and must not be shown or kept as the current user's. A query is
// remembered with the number of the user it was sent for, and its answer
// is checked against that.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {
class Request;
}

class UserBoundRequests {
 public:
  // Starts a request with `start` for the user of `mobileNo` and
  // remembers it. The record is made before its answer can be looked at:
  // requests may be sent from any thread, their answers come on the main
  // thread.
  std::shared_ptr<net::Request> send(const std::string& mobileNo,
                                     const std::function<std::shared_ptr<net::Request>()>& start);
  // The number the request was sent for, forgotten with it; nothing for a
  // request sent otherwise.
  std::optional<std::string> take(const std::shared_ptr<net::Request>& request);
  // Whether the request was sent for the user signed in now (forgotten
  // with it). A request sent otherwise counts as the current user's.
  bool isForSignedInUser(const std::shared_ptr<net::Request>& request);

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::weak_ptr<net::Request>, std::string>> sent_;
};
