#include "travel/common/detail_text_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"

DetailTextViewController::DetailTextViewController(std::string nibName)
    : OrinViewController(std::move(nibName)) {
  declareOutlet("webView", webView);
}

void DetailTextViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  contentText = platform::text::replaceAll(contentText, "\n", "<br>");
  if (!webView) return;
  webView->setDelegate(std::static_pointer_cast<DetailTextViewController>(shared_from_this()));
  loadingOwnPage_ = true;
  webView->loadHTMLString(platform::format(kPageFormat, contentText));
  loadingOwnPage_ = false;
}

void DetailTextViewController::viewDidUnload() {
  webView.reset();
  OrinViewController::viewDidUnload();
}

bool DetailTextViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest&,
                                                                 ui::NavigationType) {
  // A link, a form or a script of the text would take the reader away
  // from the text, or somewhere the text's author chose: nothing loads
  // but the page itself.
  return loadingOwnPage_;
}
