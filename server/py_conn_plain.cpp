// PyConn's plain road: requests without envelope or signature, the
// settings of a connection object, and the picture cache.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "server/answer_text.h"
#include "server/py_conn.h"
#include "server/py_conn_road.h"
#include "server/shell_services.h"
#include "server/url_encoding_additions.h"

using platform::Value;

namespace {

// Both keys are looked up by this exact spelling. The envelope builder reads "obj_loading"
// instead, so a parameter set made for one road does not show its loading view on the other.
constexpr const char* kPlainLoadingKey = "obj_loadding";
constexpr const char* kPlainAutoClearKey = "obj_isautoclear";
constexpr const char* kLoginStatusHeader = "Login-Status";
constexpr const char* kUploadFolder = "upload";
constexpr const char* kAttributeDatePattern = "yyyy-MM-dd HH:mm:ss";

// What one plain call sends, and what it hears.
struct PlainCall {
  std::string url;
  std::string method = "GET";
  Value data = Value::object();
  bool json = false;
  PyConn::RequestCallback func;
  PyConn::RequestCallback before;
  std::string userAgent;
  std::optional<platform::TimeInterval> ifModifiedSince;
  std::int64_t timeoutSeconds = 0;
};

// key=value pairs, both strictly percent-encoded, joined by "&".
std::string plainQuery(const Value& param) {
  // Anything but an object leaves the list empty, and the join then gives an empty text, which
  // plainAddress takes as "no query".
  std::vector<std::string> pairs;
  if (param.is_object()) {
    for (const auto& [key, value] : param.items())
      pairs.push_back(URLEncodedString(key) + "=" + URLEncodedString(platform::textOf(value)));
  }
  return platform::text::join(pairs, "&");
}

// An address that already has a query is extended, not restarted: "list?a=1" with {"b": 2} becomes
// "list?a=1&b=2", while "list" becomes "list?b=2". Without parameters the address comes back
// unchanged, with no dangling "?".
std::string plainAddress(const std::string& url, const Value& param) {
  std::string query = plainQuery(param);
  if (query.empty()) return url;
  return url + (platform::text::contains(url, "?") ? "&" : "?") + query;
}

// The object's own parameters with the call's over them.
Value mergedParameters(const Value& own, const Value& call) {
  // Works on a copy, so the object's stored parameters survive the call. With own {"a": 1, "b": 2}
  // and call {"b": 3} the result is {"a": 1, "b": 3}.
  Value out = own.is_object() ? own : Value::object();
  if (call.is_object()) {
    for (const auto& [key, value] : call.items()) out[key] = value;
  }
  return out;
}

// Blocks until the answer is there. Text comes back only for a completed transfer with status 200
// whose body answerText can turn into text; every other outcome is nullopt, and the caller cannot
// tell them apart.
std::optional<std::string> runPlainCall(const PlainCall& call) {
  bool post = call.method == "POST";
  // The comparison is exact, so "get" or "PUT" ends here before a request is created.
  if (!post && call.method != "GET") return std::nullopt;
  // For a POST the address stays bare, because the data travels in the body; for a GET the data
  // becomes the query.
  auto request = net::Request::create(post ? call.url : plainAddress(call.url, call.data));
  if (post) {
    if (call.json) {
      request->setBody(call.data.dump(), "application/json; charset=UTF-8");
    } else if (call.data.is_object()) {
      for (const auto& [key, value] : call.data.items())
        request->addFormField(key, platform::textOf(value));
    }
    request->setMethod(net::Method::Post);
  } else {
    request->setMethod(net::Method::Get);
  }
  if (!call.userAgent.empty()) request->addHeader("User-Agent", call.userAgent);
  if (call.ifModifiedSince) {
    // The letters GMT are quoted in the pattern and so are printed as they stand; the zone
    // argument must remain UTC for the printed hour to agree with them.
    request->addHeader("If-Modified-Since",
                       platform::formatDate(*call.ifModifiedSince, "EEE, dd MMM yyyy HH:mm:ss 'GMT'", "UTC"));
  }
  // Zero or a negative number means "not set" and leaves the request's own time-out alone.
  if (call.timeoutSeconds > 0) request->setTimeout(static_cast<double>(call.timeoutSeconds));
  // Runs last before the transfer, so the callback sees the finished request and can still
  // override the headers, body or time-out set above.
  if (call.before) call.before(request);
  // A 304 answer to If-Modified-Since also ends here, as nullopt, and func is not called for it.
  if (!request->startSynchronous() || request->status() != 200) return std::nullopt;
  std::optional<std::string> text = answerText(request->response());
  if (!text) return std::nullopt;
  if (call.func) call.func(request);
  return text;
}

// A folder or file name that stays inside the folder it is joined to.
bool staysInside(const std::string& name) {
  // The length 3 is needed because the set contains a zero byte: without it the string would end
  // after the backslash and names with an embedded zero would pass.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Where a picture is kept: upload/<namespace>/<file name>; nothing for
// names that would leave the upload folder.
std::optional<std::string> picturePath(const std::string& path, const std::string& pictureNamespace,
                                       const std::string& fileName) {
  // Without a given name, the last path segment before any "?" or "#" is used: "img/a.png?v=2"
  // gives "a.png". A path ending in "/" gives an empty name, which staysInside refuses. "x/a.png"
  // and "y/a.png" give the same name, so callers who need both must tell them apart by namespace
  // or file name.
  std::string name = fileName;
  if (name.empty()) {
    std::string plain = path.substr(0, path.find_first_of("?#"));
    std::size_t slash = plain.find_last_of('/');
    name = slash == std::string::npos ? plain : plain.substr(slash + 1);
  }
  if (!staysInside(name)) return std::nullopt;
  std::string folder = PyConn::getImagePicPath();
  if (!pictureNamespace.empty()) {
    if (!staysInside(pictureNamespace)) return std::nullopt;
    folder = platform::pathJoin(folder, pictureNamespace);
  }
  return platform::pathJoin(folder, name);
}

std::shared_ptr<const ui::Image> pictureFromBytes(const std::string& bytes) {
  return ui::Image::withData(
      ui::Image::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

// ---- Asynchronous GET ----

std::shared_ptr<net::Request> PyConn::AsyncRequestGetParam(
    const std::shared_ptr<PyConnRequestTarget>& target, const std::string& get, const Value& param,
    RequestCallback before_func) {
  // A copy, because the loading key is taken out below and the caller's parameters must stay as
  // they are.
  Value query = param.is_object() ? param : Value::object();
  const Value* loading = platform::member(query, kPlainLoadingKey);
  bool hadLoading = loading != nullptr;
  // The text has to be read before the erase below, since the pointer leads into query. Only the
  // flag hadLoading is kept for the callbacks.
  if (hadLoading) pyconn_road::showLoadingView(target, platform::asString(*loading));
  bool autoClear = platform::has(query, kPlainAutoClearKey);
  // Only the loading key is removed; obj_isautoclear stays among the parameters and is sent with
  // the query.
  query.erase(kPlainLoadingKey);

  auto request = net::Request::create(plainAddress(get, query));
  request->setMethod(net::Method::Get);
  request->setTarget(target);
  if (autoClear && target && target->respondsToAddAutoClearDelegate())
    target->addAutoClearDelegate(request);
  // The lambda holds the target by shared_ptr, so the target lives at least as long as the
  // handler. The target hears of the answer first, then the login screen may open, and the loading
  // view goes last.
  request->setCompletion([target, hadLoading](const std::shared_ptr<net::Request>& r) {
    if (target) target->requestFinished(r);
    // The mere presence of the header opens the login screen; its value is not looked at, and the
    // target has already received the answer by then.
    if (r->response().header(kLoginStatusHeader)) {
      if (auto open = shellServices().openLoginViewController) open();
    }
    if (hadLoading && target && target->respondsToRemoveLoadding()) target->removeLoadding();
  });
  request->setFailure([target, hadLoading](const std::shared_ptr<net::Request>& r) {
    pyconn_road::failed(r, target, hadLoading);
  });
  // The callback comes after the handlers are set and before the start, so it can still change
  // anything about the request.
  if (before_func) before_func(request);
  request->start();
  return request;
}

// ---- Synchronous calls ----

std::optional<std::string> PyConn::getParam(const std::string& url, const Value& param) {
  return load(url, "GET", false, param, {}, {});
}

std::optional<std::string> PyConn::postParam(const std::string& url, const Value& param) {
  return load(url, "POST", false, param, {}, {});
}

// This overload belongs to no object: user agent, If-Modified-Since and time-out stay unset in the
// PlainCall, and only the given data is sent. A caller who needs headers adds them in before_func.
std::optional<std::string> PyConn::load(const std::string& url, const std::string& method,
                                        bool dataJSON, const Value& data, RequestCallback func,
                                        RequestCallback before_func) {
  PlainCall call;
  call.url = url;
  call.method = method;
  call.data = data.is_object() ? data : Value::object();
  call.json = dataJSON;
  call.func = std::move(func);
  call.before = std::move(before_func);
  return runPlainCall(call);
}

std::string PyConn::getParamParam(const std::string& url, const Value& param) {
  return plainAddress(url, param);
}

// The two texts are simply joined, so the slash between them must come from the base address or
// from the path.
std::string PyConn::getURL(const std::string& path) { return baseUrl() + path; }

// Replaces the whole set rather than merging into it; a value that is not an object clears it.
void PyConn::setParam(const Value& param) { param_ = param.is_object() ? param : Value::object(); }

const Value& PyConn::param() const { return param_; }

// Three arguments select the member overload of load, which adds this object's parameters and
// settings, unlike the static getParam.
std::optional<std::string> PyConn::get(const std::string& url, const Value& param) const {
  return load(url, "GET", param);
}

std::optional<std::string> PyConn::post(const std::string& url, const Value& param) const {
  return load(url, "POST", param);
}

std::optional<std::string> PyConn::load(const std::string& url, const std::string& method,
                                        const Value& param) const {
  PlainCall call;
  call.url = url;
  call.method = method;
  call.data = mergedParameters(param_, param);
  call.userAgent = userAgent_;
  call.ifModifiedSince = ifModifiedSince_;
  call.timeoutSeconds = timeOutSeconds_;
  return runPlainCall(call);
}

// ---- Settings by name ----

bool PyConn::setNSStringAttr(const std::string& attr, const std::string& val) {
  // The name is matched with its capital: "UserAgent" becomes "setUserAgent:" and is accepted,
  // "userAgent" is refused with false.
  if (platform::format("set%@:", attr) != "setUserAgent:") return false;
  setUserAgent(val);
  return true;
}

bool PyConn::setDateAttr(const std::string& attr, const std::string& val) {
  if (platform::format("set%@:", attr) != "setIfModifiedSince:") return false;
  auto date = platform::parseDate(val, kAttributeDatePattern);
  // A text that does not fit the pattern changes nothing; an earlier date stays in force.
  if (!date) return false;
  setIfModifiedSince(*date);
  return true;
}

bool PyConn::setNSIntegerAttr(const std::string& attr, const std::string& val) {
  if (platform::format("set%@:", attr) != "setTimeOutSeconds:") return false;
  std::string digits = platform::text::trim(val);
  // One leading sign is skipped before the digit check: " +30 " is trimmed to "+30" and accepted,
  // while "-", "3s" and the empty text are refused. "-5" is stored too, but runPlainCall applies
  // only values above zero.
  std::size_t start = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  if (digits.size() == start || digits.find_first_not_of("0123456789", start) != std::string::npos)
    return false;
  setTimeOutSeconds(platform::text::longLongValue(digits));
  return true;
}

// ---- Escaping ----

std::string PyConn::encodeURL(std::string_view str) const {
  static const std::string_view kEscaped = " \":/?#[]@!$&'()*+,;=<>%{}|\\^~`";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a UTF-8 byte such as 0xE4 then gives the table indexes 14 and 4
  // and prints as "%E4", where a signed char could give a negative index. The percent sign is
  // escaped as well, so text that is already encoded gets encoded again: "%20" becomes "%2520".
  for (unsigned char c : str) {
    if (c > 0x20 && c < 0x7F && kEscaped.find(static_cast<char>(c)) == std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// Reads only the entry named "undefined" and splits it at its first dot: "a.b.c" gives "a" and
// "b.c", "abc" gives one element. Callers must check the size before they use the second element.
std::optional<std::vector<std::string>> PyConn::decodeDictionary(const Value& dictionary) {
  const Value* value = platform::member(dictionary, "undefined");
  if (!value || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  std::size_t dot = text.find('.');
  if (dot == std::string::npos) return std::vector<std::string>{text};
  return std::vector<std::string>{text.substr(0, dot), text.substr(dot + 1)};
}

// ---- Pictures ----

std::string PyConn::getImagePicPath() {
  // The folder is created on each call, so even a mere lookup through picturePath brings it into
  // being.
  std::string folder = platform::pathJoin(platform::documentsDirectory(), kUploadFolder);
  platform::createDirectories(folder);
  return folder;
}

std::shared_ptr<const ui::Image> PyConn::imageWithRemote(const std::string& path,
                                                         const std::string& pic_namespace,
                                                         const std::string& local_filename) {
  // The name is checked before the network is used, so a refused name costs no request.
  auto file = picturePath(path, pic_namespace, local_filename);
  if (!file) return nullptr;
  auto request = net::Request::create(getURL(path));
  request->setMethod(net::Method::Get);
  if (!request->startSynchronous() || request->status() != 200) return nullptr;
  const std::string& bytes = request->body();
  auto image = pictureFromBytes(bytes);
  if (!image) return nullptr;  // not a picture: nothing is kept
  std::size_t slash = file->find_last_of('/');
  // getImagePicPath creates only the upload folder; the namespace folder may still be missing at
  // the first picture stored in it.
  platform::createDirectories(file->substr(0, slash));
  // The image was decoded from memory, so it is returned whatever becomes of the write.
  platform::writeFileAtomically(*file, bytes);
  return image;
}

std::shared_ptr<const ui::Image> PyConn::imageWithLocal(const std::string& path,
                                                        const std::string& pic_namespace,
                                                        const std::string& local_filename) {
  // The file is found again only with the same path, namespace and file name that imageWithRemote
  // was given.
  auto file = picturePath(path, pic_namespace, local_filename);
  if (!file) return nullptr;
  auto bytes = platform::readFile(*file);
  if (!bytes) return nullptr;
  return pictureFromBytes(*bytes);
}

std::shared_ptr<const ui::Image> PyConn::imageWithRemoteAndLocal(const std::string& path,
                                                                 const std::string& pic_namespace,
                                                                 const std::string& local_filename) {
  // A stored copy wins without asking the server and has no expiry, so a picture changed under the
  // same name is not noticed. A missing or undecodable file leads to a fresh download, which
  // replaces it.
  if (auto stored = imageWithLocal(path, pic_namespace, local_filename)) return stored;
  return imageWithRemote(path, pic_namespace, local_filename);
}

void PyV::parseData(const char* /*data*/, std::size_t /*dataLen*/) {}
