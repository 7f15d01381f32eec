/*
 * Shows the start page in a web view and runs the plug-in calls its pages make.
 * webViewShouldStartLoadWithRequest stops each bridge URL, parses it and posts the call to the
 * main run loop, where execute finds or makes the plug-in and hands it the command. loadView has
 * to run before viewDidLoad, which uses the web view, and before the first plug-in is made, since
 * a plug-in is linked to the web view only once.
 */
#include "platform/web/web_app_view_controller.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/device.h"

namespace web {

namespace {

// The file part of a page address (without query or fragment).
std::string filePart(const std::string& page) { return page.substr(0, page.find_first_of("?#")); }

// A start page on the web rather than in the web folder.
bool isWebAddress(const std::string& page) {
  // The "://" is part of the test, so a local page such as "httpdocs/index.html" still counts as a
  // file in the web folder.
  return platform::text::hasPrefixInsensitive(page, "https://") || platform::text::hasPrefixInsensitive(page, "http://");
}

}  // namespace

WebAppViewController::WebAppViewController() = default;

WebAppViewController::~WebAppViewController() = default;

std::string WebAppViewController::wwwPath() const {
  return platform::pathJoin(platform::Bundle::main()->resourcePath(), wwwFolderName_);
}

std::string WebAppViewController::startPageURL() const {
  std::string page = startPage_.empty() ? kDefaultStartPage : startPage_;
  if (isWebAddress(page)) return page;
  return "file://" + platform::pathJoin(wwwPath(), page);
}

void WebAppViewController::loadView() {
  auto view = std::make_shared<ui::View>(ui::Device::current().screenBounds);
  view->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  // Uses bounds because the web view is placed in its parent's coordinates.
  webView_ = std::make_shared<ui::WebView>(view->bounds());
  webView_->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  view->addSubview(webView_);
  setView(view);
}

void WebAppViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The pointer shares ownership with the controller but points at its WebViewDelegate base.
  // shared_from_this needs the controller to be held by a shared_ptr already.
  webView_->setDelegate(std::shared_ptr<ui::WebViewDelegate>(shared_from_this(), this));
  std::string page = startPage_.empty() ? kDefaultStartPage : startPage_;
  // Only the file part can be looked up on disk: for "index.html?tab=2" the check is on
  // index.html, while startPageURL keeps the query.
  std::string file = platform::pathJoin(wwwPath(), filePart(page));
  if (isWebAddress(page)) {
    webView_->loadRequest(ui::URLRequest{.url = page});
  } else if (platform::fileExists(file) && !platform::isDirectory(file)) {
    webView_->loadRequest(ui::URLRequest{.url = startPageURL()});
  } else {
    ORIN_LOG(Warning, "web", "start page " + file + " not found");
    // The page name is escaped because a '<' or '&' in it would otherwise be read as markup.
    webView_->loadHTMLString("<html><body><h1>Page not found</h1><p>" +
                             platform::text::escapeMarkup(wwwFolderName_ + "/" + page) + "</p></body></html>");
  }
}

bool WebAppViewController::isOwnPage(const std::string& documentURL) const {
  // The closing slash matters: without it a sibling folder such as "www-old" would match the
  // prefix of "www".
  return platform::text::hasPrefix(documentURL, "file://" + wwwPath() + "/");
}

bool WebAppViewController::webViewShouldStartLoadWithRequest(ui::WebView&,
                                                             const ui::URLRequest& request,
                                                             ui::NavigationType) {
  if (!isBridgeURL(request.url)) return true;
  // The test is on the main document, since request.url is the bridge URL itself. A start page
  // from the web does not begin with the folder's file URL, so its calls are refused.
  if (!isOwnPage(request.mainDocumentURL)) {
    ORIN_LOG(Warning, "web", "bridge call refused from " + request.mainDocumentURL);
    return false;
  }
  auto call = BridgeCall::parse(request.url);
  if (!call) {
    ORIN_LOG(Warning, "web", "malformed bridge call " + request.url);
    return false;
  }
  // Posting the call lets this method return its answer to the web view before any plug-in code
  // runs. The weak pointer drops the call if the controller is gone by then.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  platform::RunLoop::main()->perform([weak, call = std::move(*call)] {
    if (auto self = std::static_pointer_cast<WebAppViewController>(weak.lock()))
      self->execute(call);
  });
  return false;
}

std::shared_ptr<Plugin> WebAppViewController::getCommandInstance(const std::string& service) {
  if (auto it = plugins_.find(service); it != plugins_.end()) return it->second;
  auto plugin = registry_.make(service);
  if (!plugin) return nullptr;
  // Stored before it is initialised, so a lookup of the same service from pluginInitialize finds
  // this instance instead of making a second one. The map is also what keeps the plug-in alive.
  plugins_[service] = plugin;
  // Comes before pluginInitialize so that viewController() and webView() already work there.
  plugin->attach(std::static_pointer_cast<WebAppViewController>(shared_from_this()), webView_);
  plugin->pluginInitialize();
  return plugin;
}

void WebAppViewController::execute(const BridgeCall& call) {
  InvokedUrlCommand command(call.callbackId, call.service, call.action, call.arguments);
  auto plugin = getCommandInstance(call.service);
  if (plugin && plugin->execute(command)) return;
  // Both failures share this text: a known service with an undeclared action gives, for example,
  // "Unknown action ConnectionPlugin.open". The controller answers itself because there may be no
  // plug-in to do it.
  std::string problem =
      (plugin ? "Unknown action " : "Unknown plug-in ") + call.service + "." + call.action;
  ORIN_LOG(Warning, "web", problem);
  sendPluginResult(PluginResult::error(problem), call.callbackId);
}

void WebAppViewController::sendPluginResult(const PluginResult& result,
                                            const std::string& callbackId) {
  evalJs(callbackScript(callbackId, result.status == CommandStatus::Ok, result.message));
}

void WebAppViewController::evalJs(const std::string& script) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto run = [weak, script] {
    auto self = std::static_pointer_cast<WebAppViewController>(weak.lock());
    // webView_ is read when the task runs, not when evalJs is called; before loadView it is null
    // and the script is dropped.
    if (self && self->webView_) self->webView_->evaluateJavaScript(script);
  };
  if (platform::RunLoop::isMainThread())
    run();
  else
    platform::performOnMain(std::move(run));
}

}  // namespace web
