/*
 * Pairs each started request with the number it was sent for, so that its answer can be checked
 * once against whoever is signed in when it arrives.
 */
#include "server/models/user_bound_requests.h"

#include <algorithm>

#include "server/models/model_user_info.h"

std::shared_ptr<net::Request> UserBoundRequests::send(
    const std::string& mobileNo, const std::function<std::shared_ptr<net::Request>()>& start) {
  // Held while `start` runs too, so a `take` on another thread waits until the pair is stored.
  // `start` must not call back into this object: the mutex is not recursive.
  std::lock_guard lock(mutex_);
  std::erase_if(sent_, [](const auto& entry) { return entry.first.expired(); });
  auto request = start();
  if (request) sent_.emplace_back(request, mobileNo);
  return request;
}

std::optional<std::string> UserBoundRequests::take(const std::shared_ptr<net::Request>& request) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(sent_.begin(), sent_.end(),
                            [&](const auto& entry) { return entry.first.lock() == request; });
  if (found == sent_.end()) return std::nullopt;
  std::string mobileNo = std::move(found->second);
  sent_.erase(found);
  return mobileNo;
}

bool UserBoundRequests::isForSignedInUser(const std::shared_ptr<net::Request>& request) {
  auto sentFor = take(request);
  if (!sentFor) return true;
  return ModelUserInfo::userDidLogin() &&
         ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("") == *sentFor;
}
