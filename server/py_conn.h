// PyConn: the one client of the payment server. It builds and signs the
// envelope of a transaction, posts it as the form field "requestXml",
// delivers the answer to the request's target on the main thread, and
// turns answers into flat dictionaries.
//
// Beside the envelope road it offers a plain one without envelope or
// signature: synchronous GET and POST calls that answer the answer's text,
// an asynchronous GET to a target, and a small cache of pictures fetched
// from the server under Documents/upload.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/value_fwd.h"
#include "server/dictionary_additions.h"
#include "server/py_conn_request_target.h"

namespace net {
class Request;
}
namespace ui {
class Image;
}

class PyConn {
 public:
  // Given the request before it starts, resp. after an answer with status 200.
  using RequestCallback = std::function<void(const std::shared_ptr<net::Request>& request)>;

  // A connection object of the plain road: its own parameters, sent with
  // every call it makes, and the settings below.
  PyConn();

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
  // The same with the parameters as an argument list: `first` (a
  // dictionary, used as it is, or the first value), then key, value, key
  // ... up to the first missing entry (dictionaryWithVaParam).
  static std::shared_ptr<net::Request> AsyncRequest(const std::shared_ptr<PyConnRequestTarget>& target,
                                                    const std::string& post,
                                                    const platform::Value& first,
                                                    const ArgumentList& rest);

  // The answer as one flat dictionary, or nothing for an HTTP status other
  // than 200 or an answer that is not XML. The answer is read in the
  // character set its Content-Type names, else in the one its XML
  // declaration names, else as UTF-8.
  static std::optional<platform::Value> parseRequest(const std::shared_ptr<net::Request>& request);
  static std::optional<platform::Value> parseRequest(long status, const std::string& body,
                                                     const std::string& charset = {});

  // Reports a failure that has no screen to show it on.
  static void networkError();

  // ---- The plain road ----

  // The GET counterpart of AsyncRequest, without envelope or signature:
  // the parameters go into the query. "obj_loadding" names the loading
  // text (the key is not sent), "obj_isautoclear" offers the request to
  // the target before it starts, and `before_func` is given the request
  // before it starts. An answer that carries the header "Login-Status"
  // makes the application present sign-in, after the target heard of it.
  static std::shared_ptr<net::Request> AsyncRequestGetParam(
      const std::shared_ptr<PyConnRequestTarget>& target, const std::string& get,
      const platform::Value& param, RequestCallback before_func = {});

  // Synchronous calls: they block the calling thread (the main thread too)
  // until the answer, a failure or the time-out on the process clock. The
  // answer's text, in UTF-8 (read in the character set its Content-Type
  // names), counts only with status 200; nothing otherwise. GET appends the
  // parameters to the address as a query, POST sends each as a form field;
  // values are percent-encoded.
  static std::optional<std::string> getParam(const std::string& url, const platform::Value& param);
  static std::optional<std::string> postParam(const std::string& url, const platform::Value& param);
  // The general call: `method` "GET" or "POST" (any other is refused);
  // with `dataJSON` a POST sends `data` as one JSON body instead of form
  // fields. `before_func` is given the request before it starts, `func`
  // after an answer with status 200.
  static std::optional<std::string> load(const std::string& url, const std::string& method,
                                         bool dataJSON, const platform::Value& data,
                                         RequestCallback func, RequestCallback before_func);
  // The address of a GET: `url` and the parameters as a query.
  static std::string getParamParam(const std::string& url, const platform::Value& param);
  // `baseUrl` followed by the path.
  static std::string getURL(const std::string& path);

  // The same calls for this object: its own parameters (setParam), under
  // those of the call, and its settings go with each.
  void setParam(const platform::Value& param);
  const platform::Value& param() const;
  std::optional<std::string> get(const std::string& url, const platform::Value& param) const;
  std::optional<std::string> post(const std::string& url, const platform::Value& param) const;
  std::optional<std::string> load(const std::string& url, const std::string& method,
                                  const platform::Value& param) const;

  // Settings of this object's requests: the User-Agent header, the
  // If-Modified-Since header, and the time-out in seconds (0: the client's).
  const std::string& userAgent() const { return userAgent_; }
  void setUserAgent(const std::string& agent) { userAgent_ = agent; }
  std::optional<platform::TimeInterval> ifModifiedSince() const { return ifModifiedSince_; }
  void setIfModifiedSince(std::optional<platform::TimeInterval> date) { ifModifiedSince_ = date; }
  std::int64_t timeOutSeconds() const { return timeOutSeconds_; }
  void setTimeOutSeconds(std::int64_t seconds) { timeOutSeconds_ = seconds; }

  // A setting by name through its setter "set<name>:" ("UserAgent",
  // "IfModifiedSince", "TimeOutSeconds"): the value as text, as a date
  // read with "yyyy-MM-dd HH:mm:ss" (device time zone), or as an integer.
  // False, and nothing changed, for a name without such a setter of that
  // kind or a value that does not read.
  bool setNSStringAttr(const std::string& attr, const std::string& val);
  bool setDateAttr(const std::string& attr, const std::string& val);
  bool setNSIntegerAttr(const std::string& attr, const std::string& val);

  // Percent-escapes the blank, '"' and : / ? # [ ] @ ! $ & ' ( ) * + , ; =
  // < > % { } | \ ^ ~ ` and every byte outside printable ASCII.
  std::string encodeURL(std::string_view str) const;
  // The text under "undefined" split at its first ".": one or two parts;
  // nothing when there is no such text.
  static std::optional<std::vector<std::string>> decodeDictionary(const platform::Value& dictionary);

  // ---- Pictures of the server, kept under Documents/upload ----

  // Fetches `baseUrl` + `path` synchronously; a picture answered with
  // status 200 is stored as upload/<pic_namespace>/<local_filename, or the
  // path's last component> and returned. Nothing for any failure, and for
  // a folder or file name that would leave the upload folder.
  static std::shared_ptr<const ui::Image> imageWithRemote(const std::string& path,
                                                          const std::string& pic_namespace,
                                                          const std::string& local_filename = {});
  // The stored picture, or nothing.
  static std::shared_ptr<const ui::Image> imageWithLocal(const std::string& path,
                                                         const std::string& pic_namespace,
                                                         const std::string& local_filename = {});
  // The stored picture, else the fetched one.
  static std::shared_ptr<const ui::Image> imageWithRemoteAndLocal(const std::string& path,
                                                                  const std::string& pic_namespace,
                                                                  const std::string& local_filename = {});
  // Documents/upload, created when missing.
  static std::string getImagePicPath();

 private:
  platform::Value param_;
  std::string userAgent_;
  std::optional<platform::TimeInterval> ifModifiedSince_;
  std::int64_t timeOutSeconds_ = 0;
};

// A parser of raw answer data that keeps nothing: every call is ignored.
class PyV {
 public:
  void parseData(const char* data, std::size_t dataLen);
};
