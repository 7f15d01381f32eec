// The wallet's own utility-bill page "便民缴费" inside the application:
// its bill-payment site (the deployment's wallet bill host) opened on the
// water bill of 北京 in a web-app container, with the script
// www/apps/gongjiao/gongjiao.js run in every page the site loads. The
// page takes the bill and its payment itself; no order is made here.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace web {
class WebAppViewController;
}

class AlipayGongjiaoViewController : public ui::ViewController, public ui::WebViewDelegate {
 public:
  AlipayGongjiaoViewController();
  ~AlipayGongjiaoViewController() override;

  // The container of the page, made when the view loads.
  std::shared_ptr<web::WebAppViewController> container;

  void viewDidLoad() override;
  // Runs the page script in the page that finished loading.
  void webViewDidFinishLoad(ui::WebView& webView) override;
};
