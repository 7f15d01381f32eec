/*
 * Opens the wallet's bill page in a web container laid over the screen and runs a bundled script
 * in it. viewDidLoad makes the container and becomes its web view's delegate; each finished load
 * then comes back to webViewDidFinishLoad.
 */
#include "services/partner_pages/alipay_gongjiao_view_controller.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/ui/view.h"
#include "platform/web/web_app_view_controller.h"
#include "services/partner_pages/partner_sites.h"

AlipayGongjiaoViewController::AlipayGongjiaoViewController() = default;
AlipayGongjiaoViewController::~AlipayGongjiaoViewController() = default;

void AlipayGongjiaoViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // Without a bill site in the deployment the screen stays empty.
  const std::string page = walletBillPage();
  if (page.empty()) return;
  container = std::make_shared<web::WebAppViewController>();
  // The start page must be set before the first call of view(), which begins the loading.
  container->setStartPage(page);
  // The container's view, made now, starts loading the page; it covers
  // the screen's view.
  container->view()->setFrame(view()->bounds());
  container->view()->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  if (auto webView = container->webView())
    webView->setDelegate(std::static_pointer_cast<AlipayGongjiaoViewController>(shared_from_this()));
  view()->addSubview(container->view());
}

void AlipayGongjiaoViewController::webViewDidFinishLoad(ui::WebView& webView) {
  auto path = platform::Bundle::main()->pathForResource("www/apps/gongjiao/gongjiao", "js");
  // When the script is not in the bundle or cannot be read, the page simply runs without it.
  if (!path) return;
  auto script = platform::readFile(*path);
  if (!script) return;
  webView.evaluateJavaScript(*script);
}
