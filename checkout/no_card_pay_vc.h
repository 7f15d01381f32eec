// The bank's card-not-present page: the cardholder pays the order on the
// page whose address the payment server gave; the page reports the result
// through the script object `qkpay` (noCardPayResult), or the back button
// asks the page for it (getPayResult()). Only the result operation is open
// to pages, and only to pages served over HTTPS from the host of the
// address the server gave.
#pragma once

#include <functional>
#include <string>

#include "app/web/nv_web_view_controller.h"
#include "platform/foundation/value_fwd.h"

class NoCardPayVC : public NVWebViewController {
 public:
  // Receives whether the page paid the order, and its message.
  using PayResult = std::function<void(bool succeeded, const std::string& message)>;

  NoCardPayVC();

  // Stores the callback that gets the page's result (once).
  void getPayResult(PayResult callback) { nvPayResult_ = std::move(callback); }

  // The page's result object: paid when its RESULT is "0000"; its MSG.
  void nvPayResult(const platform::Value& result);
  // Back: the result the page's getPayResult() gives, or a cancelled
  // payment ("支付取消") when it gives nothing readable. The screen stays;
  // the result alert takes the user back. Once the result is given, back
  // leaves the page.
  void backAction() override;
  // Adds the bridge's script object to the page.
  void addMyselfJS();

  void webViewDidStartLoad(ui::WebView& webView) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;
  // Bridge requests are never loaded: the result operation runs for the
  // bank's page, every other request is dropped.
  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;

  // Whether the page at the address is the bank's: HTTPS, on the host of
  // the address the server gave (rootUrl).
  bool isBankPage(const std::string& pageURL) const;

 private:
  void report(bool succeeded, const std::string& message);

  PayResult nvPayResult_;
};
