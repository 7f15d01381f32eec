/*
 * Sends enveloped transactions to the payment server and reads its answers. AsyncRequest combines
 * the caller's parameters with the configuration, device and session values from gatherInputs,
 * lets buildEnvelope make the posted text, and starts the request. An answer passes through
 * `completed`, which tells the target and then looks for the codes that bring up sign-in; a failed
 * transfer and an envelope that cannot be built both end in pyconn_road::failed. The target is
 * handed the request unparsed, and parseRequest turns it into a dictionary when called. The
 * configuration has to be set before the first send, because it is copied anew for each one.
 */
#include "server/py_conn.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/guarded.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/foundation/xml_library.h"
#include "platform/net/http_client.h"
#include "platform/ui/device.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "server/answer_text.h"
#include "server/global_info.h"
#include "server/models/model_user_info.h"
#include "server/py_conn_road.h"
#include "server/request_envelope.h"
#include "server/shell_services.h"
#include "server/trans_log_number.h"

#ifndef ORIN_PARTNER_BUNDLE_ID
#define ORIN_PARTNER_BUNDLE_ID ""
#endif
#ifndef ORIN_INTERNAL_BUNDLE_MARKER
#define ORIN_INTERNAL_BUNDLE_MARKER ""
#endif

using platform::Value;

namespace {

// The class-level configuration, each value locked on its own.
platform::Guarded<std::string>& baseUrlSetting() {
  // Allocated once and never freed, so a thread still sending while the process exits does not
  // meet a destroyed setting. The other three settings are held the same way.
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}
platform::Guarded<std::string>& signKeySetting() {
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}
platform::Guarded<std::string>& clientVersionSetting() {
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}
platform::Guarded<std::string>& appUserSetting() {
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}

// Takes a snapshot on the calling thread: the envelope carries the session, settings and time of
// the moment of sending, whatever changes before the answer comes.
EnvelopeInputs gatherInputs() {
  EnvelopeInputs in;
  in.appUser = PyConn::appUser();
  in.clientVersion = PyConn::clientVersion();
  in.signKey = PyConn::signKey();
  const ui::Device& device = ui::Device::current();
  in.systemVersion = device.systemVersion;
  in.model = device.model;
  in.deviceName = device.name;
  in.deviceIdentifier = device.identifierForVendor;
  in.bundleIdentifier = platform::Bundle::main()->bundleIdentifier();
  in.partnerBundleIdentifier = ORIN_PARTNER_BUNDLE_ID;
  in.internalBundleMarker = ORIN_INTERNAL_BUNDLE_MARKER;
  in.userIP = platform::UserDefaults::standard()->stringForKey("IP_ADDRESS").value_or("");
  ShellServices services = shellServices();
  if (services.location) in.location = services.location();
  in.signedIn = ModelUserInfo::userDidLogin();
  in.sessionMobile = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
  in.sessionToken = ModelUserInfo::valueOfUserInfoDicForKey("token");
  in.now = platform::now();
  // The shell's own source of log numbers takes precedence; nextTransLogNumber serves only when
  // none is installed.
  in.transLogo = services.transLogo ? services.transLogo : [] { return nextTransLogNumber(); };
  in.encryptPassword = [](const std::string& block) {
    return GlobalInfo::EnCodeRegistPassword(block);
  };
  in.encryptCardPin = [](const std::string& block) {
    return GlobalInfo::EnCodeCardPassword(block);
  };
  return in;
}

const std::string kExpired1 = "<respCode>0001</respCode>";
const std::string kExpired2 = "<respCode>0002</respCode>";

// The completion handling after the target heard of the answer.
void completed(const std::shared_ptr<net::Request>& request,
               const std::shared_ptr<PyConnRequestTarget>& target, bool hadLoading) {
  // The target hears first, so it can deal with the answer before sign-in is asked for and while
  // its loading view is still up.
  if (target) target->requestFinished(request);
  const std::string& body = request->body();
  // Searches the raw text, not the parsed answer, so a code counts only in exactly this spelling,
  // without attributes or blanks inside the element. It works even when the answer is not
  // well-formed XML.
  if (body.find(kExpired1) != std::string::npos || body.find(kExpired2) != std::string::npos) {
    // Sign-in comes a moment later, whatever became of the target: the
    // pause is work under way, a step that is sure to come.
    platform::holdWorkFor("the sign-in is about to be asked for", 0.5, platform::RunLoop::main(), [] {
      // The services are looked up when the pause ends, so a panel installed or replaced in the
      // meantime is the one used.
      if (auto show = shellServices().showLoginPanel) show();
    });
  }
  if (hadLoading && target && target->respondsToRemoveLoadding()) target->removeLoadding();
}

struct XmlDocDeleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

std::string nodeName(const xmlNode* node) {
  return node->name ? reinterpret_cast<const char*>(node->name) : "";
}

// Joins the text of the node and all its descendants, so nested elements lose their tags. libxml2
// returns an allocated copy, which is freed here once it is in `out`.
std::string nodeContent(xmlNode* node) {
  xmlChar* c = xmlNodeGetContent(node);
  std::string out = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return out;
}

// Expects an element node, as `properties` exists only there; the root element and the matches of
// the XPath "*" qualify. An attribute whose value comes back null is kept as an empty text instead
// of being dropped.
Value attributesOf(const xmlNode* node) {
  Value attrs = Value::object();
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
    attrs[reinterpret_cast<const char*>(a->name)] = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
  }
  return attrs;
}

// `encoding` names the character set of the bytes; when it is empty,
// libxml2 follows the document's own declaration (or byte-order mark) and
// reads UTF-8 when there is none.
std::unique_ptr<xmlDoc, XmlDocDeleter> parseXml(const std::string& text, bool keepBlanks,
                                                const std::string& encoding = {}) {
  platform::initXmlLibrary();
  // NONET keeps libxml2 from fetching anything a document refers to over the network. The other
  // two silence its messages, so a malformed text shows only as a null result.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // Dropping the blank nodes between elements keeps indentation from turning up as "text" entries
  // when parseRequest walks the root's children.
  if (!keepBlanks) options |= XML_PARSE_NOBLANKS;
  return std::unique_ptr<xmlDoc, XmlDocDeleter>(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr,
                    encoding.empty() ? nullptr : encoding.c_str(), options));
}

// The shop data of an answer: "//result" and "//body/*" as attribute
// dictionaries. The text is UTF-8 already (a part of the parsed answer).
Value shopData(const std::string& text) {
  Value p = Value::object();
  auto doc = parseXml(text, false, "UTF-8");
  if (!doc) return p;
  // Declared after `doc` and therefore destroyed before it: the context and the nodes it finds
  // point into the document.
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext*)> ctx(xmlXPathNewContext(doc.get()),
                                                                   xmlXPathFreeContext);
  if (!ctx) return p;
  auto eval = [&](const char* path) {
    return std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject*)>(
        xmlXPathEvalExpression(BAD_CAST path, ctx.get()), xmlXPathFreeObject);
  };
  if (auto result = eval("//result"); result && result->nodesetval && result->nodesetval->nodeNr > 0) {
    // Only the first "result" in document order is used.
    p["result"] = attributesOf(result->nodesetval->nodeTab[0]);
  }
  if (auto body = eval("//body/*"); body && body->nodesetval) {
    for (int i = 0; i < body->nodesetval->nodeNr; ++i) {
      xmlNode* node = body->nodesetval->nodeTab[i];
      // Elements of the same name replace one another, the last one staying: <body><shop
      // id="1"/><shop id="2"/></body> gives "shop" with id "2".
      p[nodeName(node)] = attributesOf(node);
    }
  }
  return p;
}

}  // namespace

void pyconn_road::showLoadingView(const std::shared_ptr<PyConnRequestTarget>& target,
                                  const std::string& text) {
  if (!target || !target->respondsToGetLoaddingView()) return;
  auto screen = std::dynamic_pointer_cast<ui::ViewController>(target);
  // Views belong to the main thread, so a screen whose request is sent from another thread gets no
  // loading view. A target that is not a screen is still asked for one.
  if (screen && !platform::RunLoop::isMainThread()) return;
  if (auto view = target->getLoaddingView(text)) {
    if (auto host = target->targetView()) host->addSubview(view);
  }
}

// Serves a request that failed in transfer and one that was never started, so nothing here may
// count on a response being there. The target hears first, then the shell's general handling runs,
// and the loading view goes last.
void pyconn_road::failed(const std::shared_ptr<net::Request>& request,
                         const std::shared_ptr<PyConnRequestTarget>& target, bool hadLoading) {
  if (target && target->respondsToRequestFailed()) target->requestFailed(request);
  ShellServices services = shellServices();
  if (services.stopHUDmessage) services.stopHUDmessage();
  if (services.connectdFail) services.connectdFail(target);
  if (hadLoading && target && target->respondsToRemoveLoadding()) target->removeLoadding();
}

PyConn::PyConn() : param_(Value::object()) {}

std::string PyConn::baseUrl() { return baseUrlSetting().get(); }
void PyConn::setBaseUrl(const std::string& url) { baseUrlSetting().set(url); }
std::string PyConn::signKey() { return signKeySetting().get(); }
void PyConn::setSignKey(const std::string& key) { signKeySetting().set(key); }
std::string PyConn::clientVersion() { return clientVersionSetting().get(); }
void PyConn::setClientVersion(const std::string& v) { clientVersionSetting().set(v); }
std::string PyConn::appUser() { return appUserSetting().get(); }
void PyConn::setAppUser(const std::string& user) { appUserSetting().set(user); }

std::shared_ptr<net::Request> PyConn::AsyncRequest(const std::shared_ptr<PyConnRequestTarget>& target,
                                                   const std::string& post, const Value& param) {
  bool onMain = platform::RunLoop::isMainThread();
  // A screen's keyboard goes away, and its loading view comes up.
  auto screen = std::dynamic_pointer_cast<ui::ViewController>(target);
  if (screen && onMain && screen->isViewLoaded()) screen->view()->endEditing(true);
  const Value* loading = platform::member(param, "obj_loading");
  // The presence of the key decides, not its text or whether a view was really added; the target
  // is then asked to remove its loading view on either outcome.
  bool hadLoading = loading != nullptr;
  if (hadLoading) pyconn_road::showLoadingView(target, platform::asString(*loading));

  auto request = net::Request::create(post);
  request->setTarget(target);
  auto built = buildEnvelope(param, gatherInputs());
  if (auto* error = std::get_if<EnvelopeError>(&built)) {
    // Not sent: the failure road, as for a transfer that failed.
    ORIN_LOG(Warning, "PyConn", "request not sent: " + error->reason);
    // The request never starts, so its own handlers would not fire; `failed` is called by hand, on
    // the main thread, and the caller still gets a request object back.
    platform::performOnMain([request, target, hadLoading] { pyconn_road::failed(request, target, hadLoading); });
    return request;
  }
  const Envelope& envelope = std::get<Envelope>(built);
  if (envelope.autoClear && target && target->respondsToAddAutoClearDelegate())
    target->addAutoClearDelegate(request);
  request->addFormField("requestXml", envelope.text);
  // Both handlers are in place before start, so no outcome can be missed. They hold the target by
  // shared pointer, which keeps it alive while the request is under way.
  request->setCompletion([target, hadLoading](const std::shared_ptr<net::Request>& r) {
    completed(r, target, hadLoading);
  });
  request->setFailure([target, hadLoading](const std::shared_ptr<net::Request>& r) {
    pyconn_road::failed(r, target, hadLoading);
  });
  request->start();
  return request;
}

std::shared_ptr<net::Request> PyConn::AsyncRequest(const std::shared_ptr<PyConnRequestTarget>& target,
                                                   const std::string& post, const Value& first,
                                                   const ArgumentList& rest) {
  return AsyncRequest(target, post, dictionaryWithVaParam(first, rest));
}

// Reports each failure through networkError before returning nothing, so a caller need not report
// it again. The other overload does the same for its own failures.
std::optional<Value> PyConn::parseRequest(const std::shared_ptr<net::Request>& request) {
  if (!request || !request->succeeded()) {
    networkError();
    return std::nullopt;
  }
  return parseRequest(request->status(), request->body(), answerCharset(request->response()));
}

std::optional<Value> PyConn::parseRequest(long status, const std::string& body,
                                          const std::string& charset) {
  if (status != 200) {
    networkError();
    return std::nullopt;
  }
  auto doc = parseXml(body, false, charset);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root) {
    networkError();
    return std::nullopt;
  }
  Value d = Value::object();
  Value rootAttributes = attributesOf(root);
  // Everything lands in one dictionary, and later writes win: root attributes first, then child
  // elements, then the members of "data".
  for (const auto& [name, value] : rootAttributes.items()) d[name] = value;
  std::string action = platform::stringOf(d, "application");
  // Turns "Login.Rsp" into "Login", so the answer carries the name of the action without its
  // suffix. `action` keeps the full text for the "Mall" test below.
  d["application"] = platform::text::replaceAll(action, ".Rsp", "");
  for (xmlNode* child = root->children; child; child = child->next) {
    d[nodeName(child)] = nodeContent(child);
  }
  // These answers carry a second document as text inside "data"; it is unpacked so that its
  // members can be read beside the outer ones.
  if (platform::stringOf(d, "dataType") == "json" || platform::text::hasPrefix(action, "Mall")) {
    std::string data = platform::stringOf(d, "data");
    Value p = Value::object();
    // The first character tells the format: "<" means XML, anything else is tried as JSON. An
    // empty text goes to shopData too, which finds no document and returns an empty object.
    if (!data.empty() && data[0] != '<') {
      // JSON that does not parse, or is not an object, adds nothing; the outer fields are still
      // returned.
      if (auto json = platform::parseJson(data); json && json->is_object()) p = *json;
    } else {
      p = shopData(data);
    }
    // Merged last, so a member named like an outer field, "respCode" for example, replaces it.
    for (const auto& [name, value] : p.items()) d[name] = value;
  }
  return d;
}

std::optional<Value> GlobalInfo::parseRequest(const std::shared_ptr<net::Request>& request) {
  return PyConn::parseRequest(request);
}

void PyConn::networkError() {
  // The connection itself is neither a screen nor a view: nothing shows.
  if (auto fail = shellServices().connectdFail) fail(nullptr);
}
