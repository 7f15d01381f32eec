// PyConn: the one client of the payment server. It builds and signs the
// envelope of a transaction, posts it as the form field "requestXml",
// delivers the answer to the request's target on the main thread, and
// turns answers into flat dictionaries.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value_fwd.h"
#include "server/py_conn_request_target.h"

namespace net {
class Request;
}

class PyConn {
 public:
  PyConn() = delete;

  // Configuration, set once at start-up; each read and write is locked.
  static std::string baseUrl();
  static void setBaseUrl(const std::string& url);
  static std::string signKey();
  static void setSignKey(const std::string& key);
  static std::string clientVersion();
  static void setClientVersion(const std::string& version);
  static std::string appUser();
  static void setAppUser(const std::string& user);

  // Sends one action to `post` (the endpoint URL) with `param` (a
  // dictionary of texts: the action under "application", the loading text
  // under "obj_loading", and the action's fields). The target hears the
  // outcome on the main thread and is kept alive until then. Answers the
  // started request, which the caller may still adjust (its time-out). A
  // request whose password or PIN cannot be encrypted is not sent: it
  // takes the failure road.
  static std::shared_ptr<net::Request> AsyncRequest(const std::shared_ptr<PyConnRequestTarget>& target,
                                                    const std::string& post,
                                                    const platform::Value& param);

  // The answer as one flat dictionary, or nothing for an HTTP status other
  // than 200 or an answer that is not XML.
  static std::optional<platform::Value> parseRequest(const std::shared_ptr<net::Request>& request);
  static std::optional<platform::Value> parseRequest(long status, const std::string& body);

  // Reports a failure that has no screen to show it on.
  static void networkError();
};
