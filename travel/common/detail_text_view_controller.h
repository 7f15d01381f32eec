// The long-text viewer: one text shown whole in a web page, under the
// title its opener gives (the label of the row whose text it is). Line
// breaks become "<br>"; markup in the text takes effect, but the page is
// all the viewer shows: links and scripts of the text navigate nowhere.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/web_view.h"

class DetailTextViewController : public OrinViewController, public ui::WebViewDelegate {
 public:
  static constexpr const char* kNibName = "DetailTextViewController";
  // The page around the text: exactly this, "%@" being the text.
  static constexpr const char* kPageFormat =
      "<html><body><font size=\"8\" face=\"Verdana\">%@</font></body></html>";

  explicit DetailTextViewController(std::string nibName = kNibName);

  // The text to show, set before the push; with "<br>" for its line breaks
  // once the view has loaded.
  std::string contentText;
  std::shared_ptr<ui::WebView> webView;

  void setContentText(std::string text) { contentText = std::move(text); }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Only the viewer's own page loads.
  bool webViewShouldStartLoadWithRequest(ui::WebView& view, const ui::URLRequest& request,
                                         ui::NavigationType type) override;

 private:
  // The page is about to be loaded by the viewer itself.
  bool loadingOwnPage_ = false;
};
