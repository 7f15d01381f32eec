// QKBaseWebViewController: the web page screen through which a page talks
// to the application. It injects the script object `qkpay` into every page;
// the page's calls arrive as refused "nvurl://?json=" loads naming one of
// the screen's page-callable operations, and answers go back as script
// calls. On a root page (a tab), every navigation after the first finished
// load opens in a new pushed page instead of replacing the root page.
#pragma once

#include <optional>
#include <string>

#include "app/web/nv_web_view_controller.h"
#include "platform/foundation/value_fwd.h"

class QKBaseWebViewController : public NVWebViewController {
 public:
  using NVWebViewController::NVWebViewController;

  bool isRootView = false;  // a tab of the root tab bar; fixed by the creator
  bool hasLoaded = false;   // a load finished since the owner last cleared it

  // ---- Page-callable operations ----
  // Sign-in check, then userInfoBack.
  virtual void getUserInfo();
  // The page's order object; nothing here (a screen whose pages pay is
  // also an OrderPage).
  virtual void makeOrder(const platform::Value& order);
  // Pushes a new page screen with the URL (toolbar shown, bar hidden).
  virtual void openNewPage(const std::string& url);
  // Pops to the root screen of the navigation stack.
  virtual void goHome();

  // ---- Overridable, not page-callable ----
  // Sends the user information to the page; nothing here.
  virtual void userInfoBack() {}

  // The compact JSON text of the dictionary, or nothing when it cannot be
  // encoded.
  static std::optional<std::string> JSONString(const platform::Value& dictionary);

  void viewDidLoad() override;
  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;
  void webViewDidStartLoad(ui::WebView& webView) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;

 protected:
  // Runs the page-callable operation named `function` with the argument;
  // answers false (and does nothing) for a name that is not one, or an
  // argument of the wrong kind.
  virtual bool runBridgeOperation(const std::string& function, const platform::Value& argument);
  // Evaluates `function('<json>')` (with a trailing ";" when asked) in the
  // page; nothing when the answer cannot be encoded.
  void sendAnswer(const std::string& function, const platform::Value& answer, bool semicolon);
  // The injection script of this screen's qkpay object.
  virtual std::string injectionScript() const;
};
