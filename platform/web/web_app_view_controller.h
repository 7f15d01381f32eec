// The web-app container: a screen whose web view shows a page of the
// bundle's web folder ("www") and whose page calls native plug-ins through
// the script bridge (platform/web/bridge.h). Plug-ins are made on their
// first call, one instance per service for this container, from the
// registry the container is given.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "platform/web/bridge.h"
#include "platform/web/plugin.h"

namespace web {

class WebAppViewController : public ui::ViewController, public ui::WebViewDelegate {
 public:
  static constexpr const char* kDefaultStartPage = "index.html";

  WebAppViewController();
  ~WebAppViewController() override;

  // The page shown first, relative to the web folder ("index.html" when
  // none is set), or an http or https address of a page on the web. Read
  // when the view loads.
  const std::string& startPage() const { return startPage_; }
  void setStartPage(std::string page) { startPage_ = std::move(page); }
  // The web folder among the bundle's resources.
  const std::string& wwwFolderName() const { return wwwFolderName_; }
  void setWwwFolderName(std::string name) { wwwFolderName_ = std::move(name); }
  // The full path of the web folder, and the URL of the start page (its
  // file URL, or its web address).
  std::string wwwPath() const;
  std::string startPageURL() const;

  PluginRegistry& pluginRegistry() { return registry_; }
  std::shared_ptr<ui::WebView> webView() const { return webView_; }

  // The service's plug-in for this container, made (and initialised) on
  // first use; nothing for a service the registry does not know.
  std::shared_ptr<Plugin> getCommandInstance(const std::string& service);

  // Runs a call of the page now (on the main thread). An unknown service
  // or action answers the callback with an error text.
  void execute(const BridgeCall& call);

  // Delivers a result to the page; from any thread.
  void sendPluginResult(const PluginResult& result, const std::string& callbackId);
  // Evaluates a script in the page on the main run loop; from any thread.
  void evalJs(const std::string& script);

  // The view: the web view over the whole area; the start page loads.
  void loadView() override;
  void viewDidLoad() override;

  // Bridge URLs of the container's own pages are taken as calls and never
  // loaded; other loads go ahead.
  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;

 private:
  // Whether the page a request belongs to lies in the web folder.
  bool isOwnPage(const std::string& documentURL) const;

  std::string startPage_;
  std::string wwwFolderName_ = "www";
  PluginRegistry registry_;
  std::shared_ptr<ui::WebView> webView_;
  std::map<std::string, std::shared_ptr<Plugin>> plugins_;
};

}  // namespace web
