// "我的积分" and the pages it and the More menu open: the points lessons
// (a web page of the news platform whose links may ask the screen to go
// home through the page bridge), the feedback page of the news platform
// and the contact page built from the distributor's record.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/web/nv_web_view_controller.h"

namespace ui {
class Button;
class Control;
}  // namespace ui

class MyPointsViewController : public OrinViewController {
 public:
  // Built from the interface file "MyPointsViewController".
  MyPointsViewController();

  std::shared_ptr<ui::View> pointsSumView;
  std::shared_ptr<ui::Button> pointsDetail;
  // The lessons button (the interface file's outlet "lecturesList").
  std::shared_ptr<ui::Button> lecturesListButton;

  void viewDidLoad() override;
  // Opens the points lessons.
  void lecturesList(ui::Control& sender);
};

// The points lessons of the news platform. A link "nvurl://?json=…" asks
// for one of the screen's page-callable operations (only goHome) and is
// not loaded; any other name or unreadable JSON does nothing. "加载中..."
// shows over the screen while a page loads.
class LectureList : public NVWebViewController {
 public:
  LectureList();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Pops the navigation stack to its root, animated.
  void goHome();

  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;
  void webViewDidStartLoad(ui::WebView& webView) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;
  void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;

 private:
  // What a page may call, by name.
  static const std::map<std::string, void (LectureList::*)()>& pageCallable();

  // The navigation's background before the lessons showed.
  std::optional<ui::Color> navigationBackground_;
};

// "用户反馈": the news platform's feedback page with the page toolbar,
// without the choice to open the page in the system browser.
class FeedBackViewController : public NVWebViewController {
 public:
  void viewDidLoad() override;
};

// "联系我们": the distributor's hotline, download address, web site and
// name (those it has) as a table of the page the screen writes.
class ContactUsViewController : public NVWebViewController {
 public:
  void viewDidLoad() override;
  // The page for an agent record: a row per present, non-empty value, the
  // values escaped for HTML.
  static std::string contactPage(const platform::Value& agent);
};
