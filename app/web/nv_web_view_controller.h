// NVWebViewController: the screen that shows one web page inside the
// application, with back, forward, close, reload and open-in-browser
// controls. The base of every web screen. NewPageViewController is its
// coloured variant that leaves the network activity indicator alone at
// load start; NVURLProtocol is a URL-protocol handler that takes no request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/shell/menu_item.h"
#include "platform/ui/alert.h"
#include "platform/ui/color.h"
#include "platform/ui/web_view.h"

namespace ui {
class Toolbar;
}

class NVWebViewController : public OrinViewController,
                            public RootUrlReceiver,
                            public ui::WebViewDelegate,
                            public ui::ActionSheetDelegate {
 public:
  // The colour of the web screens: their toolbar and coloured backgrounds.
  static ui::Color screenColor();

  explicit NVWebViewController(std::string nibName = {});
  ~NVWebViewController() override;

  // Set by the creator before the view is built.
  std::string rootUrl;           // what loadUrl() loads
  bool isToolBarShow = false;    // bottom toolbar shown; the page leaves it 44 points
  bool hideNavBar = false;       // navigation bar hidden while this screen is shown
  bool hideOpenToSafri = false;  // no open-in-browser button in the toolbar
  bool urlNotEncode = false;     // loadUrl() takes rootUrl as it is

  std::shared_ptr<ui::WebView> webViewRoot;
  std::shared_ptr<ui::Toolbar> toolBar;

  void setRootUrl(const std::string& url) override { rootUrl = url; }

  // Loads rootUrl (escaped first, and kept escaped, unless urlNotEncode).
  void loadUrl();
  // Loads the URL text, percent-escaped.
  void loadUrl(const std::string& url);
  // Loads the HTML text with no base URL.
  void loadHtml(const std::string& html);

  // Pops the screen when it is the top of its navigation stack.
  void closeWebView();
  // History back (with the page turn), or leaves the screen when the bar is hidden.
  void lastPageAction();
  // History forward when possible.
  void nextPageAction();
  void reloadAction();
  // Offers to open the current page in the system browser.
  void moreAction();
  // The navigation bar's back button.
  virtual void backAction();
  // The page-turn transition, from the left or from the right.
  void animationFromLeft(bool fromLeft);
  // Hook run at load start, finish and failure and on a memory warning.
  virtual void resetWebView() {}
  // The number of the document the page shows: 0 before the first page
  // commits, then one more for each document that replaces the one shown
  // (another page, a reload, a history step that loads). A move to a place
  // in the page, a load that fails or is cancelled, a subframe and a bridge
  // request the screen refuses leave it. A later number means the document
  // that had this one is gone.
  std::uint64_t shownDocument() const { return shownDocument_; }
  // Shows or hides the bottom toolbar, animated.
  void setIsToolBarHide(bool hide);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;

  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;
  // Shows the network activity indicator.
  void webViewDidStartLoad(ui::WebView& webView) override;
  // Counts the new document (shownDocument). Final, so that every web
  // screen counts its documents whatever else it does with its loads.
  void webViewDidCommitLoad(ui::WebView& webView) final;
  void webViewDidFinishLoad(ui::WebView& webView) override;
  void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;

  void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

 protected:
  // Whether this screen is the top of its navigation stack.
  bool isTopOfNavigation() const;
  // The URL of the page shown (or loading).
  std::string currentPageURL() const;

 private:
  std::uint64_t shownDocument_ = 0;
};

class NewPageViewController : public NVWebViewController {
 public:
  using NVWebViewController::NVWebViewController;
  void viewDidLoad() override;
  void webViewDidStartLoad(ui::WebView& webView) override;
};

class NVURLProtocol {
 public:
  // Never takes part in loading.
  static bool canInitWithRequest(const ui::URLRequest&) { return false; }
};
