/*
 * Drives one native points screen and three web screens that share a web base. The lessons and
 * feedback screens give the base an address before its viewDidLoad runs, while the contact screen
 * writes its own HTML and hands it over afterwards. In the lessons screen a load request first
 * passes a filter that turns bridge links into method calls and stops them. Its loading callbacks
 * put up and take down a shared indicator around the base's own handling. It also borrows the
 * navigation view's background colour, so its appear and disappear steps belong together.
 */
#include "account/centre/points_pages.h"

#include "account/centre/news_pages.h"
#include "app/screens/msg_help.h"
#include "app/web/nv_url_bridge.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_agent.h"

using platform::Value;

// ---- 我的积分 ----

MyPointsViewController::MyPointsViewController() : OrinViewController("MyPointsViewController") {
  declareOutlet("pointsSumView", pointsSumView);
  declareOutlet("pointsDetail", pointsDetail);
  declareOutlet("lecturesList", lecturesListButton);
  declareAction("lecturesList:", &MyPointsViewController::lecturesList);
}

void MyPointsViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("我的积分");
}

void MyPointsViewController::lecturesList(ui::Control&) {
  auto lessons = std::make_shared<LectureList>();
  // Set before the push, because the tab bar is hidden as part of the push itself.
  lessons->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(lessons, true);
}

// ---- The points lessons ----

LectureList::LectureList() = default;

// Built once, on the first call, and shared by all instances. An entry added here becomes callable
// from web pages, so it must name a method that a page may run at will and that needs no argument.
const std::map<std::string, void (LectureList::*)()>& LectureList::pageCallable() {
  static const std::map<std::string, void (LectureList::*)()> operations = {
      {"goHome", &LectureList::goHome}};
  return operations;
}

void LectureList::viewDidLoad() {
  // The web base loads the lessons page as its root page.
  rootUrl = news_pages::lessonsAddress();
  NVWebViewController::viewDidLoad();
}

void LectureList::viewWillAppear(bool animated) {
  NVWebViewController::viewWillAppear(animated);
  // The band behind the status bar (the navigation's own view) takes the
  // page colour while the lessons show.
  if (auto nav = navigationController()) {
    // Read before the next line overwrites it; in the other order the page colour would be saved
    // and later put back as the old one.
    navigationBackground_ = nav->view()->backgroundColor();
    nav->view()->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
  }
}

void LectureList::viewWillDisappear(bool animated) {
  NVWebViewController::viewWillDisappear(animated);
  auto nav = navigationController();
  if (nav && navigationBackground_) nav->view()->setBackgroundColor(*navigationBackground_);
  // Emptied after use, so a further disappearance without a new appearance leaves the navigation
  // view's colour alone.
  navigationBackground_.reset();
}

void LectureList::goHome() {
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

bool LectureList::webViewShouldStartLoadWithRequest(ui::WebView& webView,
                                                    const ui::URLRequest& request,
                                                    ui::NavigationType type) {
  // The base gets to see the request, but its answer is not used: the result depends only on
  // whether the link is a bridge link.
  NVWebViewController::webViewShouldStartLoadWithRequest(webView, request, type);
  if (!NVURLBridge::isBridgeURL(request.url)) return true;
  // A page asks for an operation: only the page-callable ones run, and the
  // link itself is never loaded.
  std::string function;
  Value argument;
  if (NVURLBridge::parseRequest(request.url, function, argument)) {
    const auto& operations = pageCallable();
    // The name from the page serves only as a lookup key. "goHome" finds its entry and pops to the
    // root; a name not in the table reaches end() and nothing runs. The parsed argument is not
    // passed on.
    if (auto found = operations.find(function); found != operations.end())
      (this->*(found->second))();
  }
  return false;
}

void LectureList::webViewDidStartLoad(ui::WebView& webView) {
  MsgHelp::defaultMsgHelp()->startHUDmessage("加载中...", view());
  NVWebViewController::webViewDidStartLoad(webView);
}

void LectureList::webViewDidFinishLoad(ui::WebView& webView) {
  // The indicator belongs to the shared MsgHelp object and not to this screen, so both ways a load
  // can end have to stop it.
  MsgHelp::defaultMsgHelp()->stopHUDmessage();
  NVWebViewController::webViewDidFinishLoad(webView);
}

void LectureList::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) {
  // A failed load ends the indicator too.
  MsgHelp::defaultMsgHelp()->stopHUDmessage();
  NVWebViewController::webViewDidFailLoadWithError(webView, error);
}

// ---- 用户反馈 ----

void FeedBackViewController::viewDidLoad() {
  // These fields are set ahead of the base's viewDidLoad, which works from them.
  isToolBarShow = true;
  rootUrl = news_pages::feedbackAddress();
  hideOpenToSafri = true;
  NVWebViewController::viewDidLoad();
  setTitle("用户反馈");
}

// ---- 联系我们 ----

std::string ContactUsViewController::contactPage(const Value& agent) {
  std::string rows;
  // Rows appear in the order of this list, whatever the order in the record.
  for (const auto& [label, key] :
       {std::pair{"热线电话", "hotLine"}, std::pair{"下载地址", "dwnAddr"},
        std::pair{"公司网址", "webAddr"}, std::pair{"公司名称", "fullName"}}) {
    const Value* value = platform::member(agent, key);
    if (!value || value->is_null()) continue;
    const std::string text = platform::asString(*value);
    if (text.empty()) continue;
    // The value is escaped and goes in as an argument, so neither markup nor a percent sign in it
    // can alter the row; "%%" yields the single percent sign of the width.
    rows += platform::format(
        "<tr><td style=\"white-space:nowrap\"  align=\"left\" valign=\"top\">%@：</td><td "
        "style=\"word-break:break-all\"  align=\"left\" valign=\"top\" width=\"80%%\">%@</td></tr>",
        label, platform::text::escapeMarkup(text));
  }
  // A record with none of the four values still gives a complete page, with an empty table.
  return platform::format(
      "<html><head><title>联系我们</title></head> <body> <br><br><br><br><table "
      "width=\"100%%\"　border=\"0\" "
      "table-layout:fixed>%@</table></body></html>",
      rows);
}

void ContactUsViewController::viewDidLoad() {
  NVWebViewController::viewDidLoad();
  loadHtml(contactPage(ModelAgent::getAgentInfo()));
}
