// The points screen, the points lessons and the feedback page of the
// stand-in news platform, and the contact page written from the
// distributor's record.
#include "account/centre/points_pages.h"

#include <gtest/gtest.h>

#include <regex>

#include "account/centre/news_pages.h"
#include "platform/net/http_client.h"
#include "platform/ui/controls.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/web_view.h"
#include "server/models/model_agent.h"
#include "tests/account/centre/centre_test_support.h"
#include "tests/support/newsserver_process.h"

namespace {

using centre_test::Value;

// Opens the points lessons, feedback and contact screens through the UI driver and checks them
// against a news server started for the test. SetUp gives the server's base URL to ModelAgent,
// from which the page addresses are built, and TearDown clears it again. openLessons walks the
// user's path to the lessons page, fetch reads a page outside the web view, and loading looks for
// the indicator in the windows. The contact tests build on the same fixture, but put an agent
// record into ModelAgent and read the HTML the screen makes of it.
class PointsPagesTest : public centre_test::CentreTest {
 protected:
  void SetUp() override {
    CentreTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so it has to be noticed here
    // before a server is started.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(news.start()) << news.lastError();
    ModelAgent::setNewsPagesBaseUrl(news.baseUrl());
  }
  void TearDown() override {
    // Both bases are set through static functions and could reach the next test, so both are
    // emptied, though just one test sets the news base.
    ModelAgent::setNewsPagesBaseUrl("");
    ModelAgent::setNewsBaseUrl("");
    CentreTest::TearDown();
  }

  // ASSERT cannot be used in a function that returns a value, so a wrong screen is recorded with
  // EXPECT and answered with null. Callers must check the pointer before using it.
  std::shared_ptr<LectureList> openLessons() {
    driver.select("我的积分");
    auto points = std::dynamic_pointer_cast<MyPointsViewController>(driver.topScreen());
    EXPECT_TRUE(points) << driver.screen();
    if (!points) return nullptr;
    EXPECT_EQ(points->title(), "我的积分");
    driver.tap("积分课堂");
    auto lessons = std::dynamic_pointer_cast<LectureList>(driver.topScreen());
    EXPECT_TRUE(lessons) << driver.screen();
    return lessons;
  }
  // The page as the news platform serves it.
  std::string fetch(const std::string& url) {
    auto request = net::Request::create(url);
    // A failed request gives an empty string, which the callers' searches then report as a missing
    // link or form.
    return request->startSynchronous() ? request->body() : std::string();
  }
  static bool loading() {
    for (const auto& window : ui::Application::shared()->windows()) {
      for (const auto& hud : ui::ProgressHUD::allShown(*window)) {
        // The text is compared, so another message on screen does not count as loading.
        if (hud->labelText() == "加载中...") return true;
      }
    }
    return false;
  }

  NewsServerProcess news;
};

TEST_F(PointsPagesTest, TheLessonsPageShowsLoadingWhileAPageLoadsAlsoWhenItFails) {
  const std::string address = news.baseUrl() + "/newsManagePlatform/jifenLesson";
  EXPECT_EQ(news_pages::lessonsAddress(), address);
  // The address is held before the screen opens; otherwise the load could end before the indicator
  // is looked for.
  ui::WebPages::holdURL(address);
  auto lessons = openLessons();
  ASSERT_TRUE(lessons);
  EXPECT_EQ(lessons->webViewRoot->request().url, address);
  EXPECT_TRUE(lessons->hidesBottomBarWhenPushed());
  EXPECT_TRUE(loading()) << driver.screen();
  ASSERT_TRUE(lessons->webViewRoot->finishLoad());
  env.runUntilIdle();
  EXPECT_FALSE(loading());

  const std::string failing = news.baseUrl() + "/newsManagePlatform/jifenLesson?id=9";
  // The failure is registered for the full address, query included, before the link is followed.
  // The navigation itself is still allowed, and the error comes from the load.
  ui::WebPages::failURL(failing, {ui::kURLErrorTimedOut, ui::kURLErrorDomain, "timed out"});
  EXPECT_TRUE(lessons->webViewRoot->simulateNavigation(failing, ui::NavigationType::LinkClicked));
  env.runUntilIdle();
  EXPECT_FALSE(loading()) << "a failed load ends the indicator too";
}

TEST_F(PointsPagesTest, TheBridgeLinkOfTheLessonsPageGoesHomeAndLoadsNothing) {
  // Taken before the lessons page opens, because that page recolours the navigation view and must
  // give this colour back on leaving.
  const ui::Color before = nav()->view()->backgroundColor();
  auto lessons = openLessons();
  ASSERT_TRUE(lessons);
  EXPECT_EQ(nav()->view()->backgroundColor(), ui::Color::rgb255(230, 66, 57))
      << "behind the status bar";
  const std::string page = fetch(news_pages::lessonsAddress());
  std::smatch link;
  // The link is read from the served page instead of being written here, so page and client are
  // tested together. Group 1 is the address between the quotes.
  ASSERT_TRUE(std::regex_search(page, link, std::regex("href=\"(nvurl://[^\"]+)\""))) << page;
  // Requests from this index on are the ones made by the links below; the page's own load lies
  // before it.
  const auto loadsBefore = lessons->webViewRoot->loadedRequests().size();

  struct Case {
    const char* what;
    std::string url;
  } ignored[] = {
      {"another operation",
       "nvurl://?json=%7B%22function%22%3A%22logout%22%2C%22argument%22%3Anull%7D"},
      {"unreadable JSON", "nvurl://?json=%7B%22function%22%3A"},
      {"no function", "nvurl://?json=%7B%7D"},
  };
  for (const auto& c : ignored) {
    SCOPED_TRACE(c.what);
    // An ignored link is still refused as a navigation, and the lessons page must stay on top for
    // the next case.
    EXPECT_FALSE(lessons->webViewRoot->simulateNavigation(c.url, ui::NavigationType::LinkClicked));
    env.runUntilIdle();
    EXPECT_EQ(driver.topScreen(), lessons);
  }

  // This link comes last because it leaves the screen. The shared pointer keeps the controller
  // alive, so its web view can still be read afterwards.
  EXPECT_FALSE(
      lessons->webViewRoot->simulateNavigation(link[1].str(), ui::NavigationType::LinkClicked));
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root) << "back at the root of the stack";
  EXPECT_EQ(nav()->view()->backgroundColor(), before);
  // A refused navigation may be listed as well, so the flag of each entry is checked and not the
  // length of the list.
  for (auto i = loadsBefore; i < lessons->webViewRoot->loadedRequests().size(); ++i)
    EXPECT_FALSE(lessons->webViewRoot->loadedRequests()[i].allowed) << "no bridge link is loaded";
}

TEST_F(PointsPagesTest, AnOrdinaryLinkOfTheLessonsPageLoadsInThePage) {
  auto lessons = openLessons();
  ASSERT_TRUE(lessons);
  const std::string lesson = news.baseUrl() + "/newsManagePlatform/jifenLesson?id=2";
  EXPECT_TRUE(lessons->webViewRoot->simulateNavigation(lesson, ui::NavigationType::LinkClicked));
  env.runUntilIdle();
  EXPECT_EQ(lessons->webViewRoot->request().url, lesson);
  EXPECT_EQ(driver.topScreen(), lessons);
}

TEST_F(PointsPagesTest, TheFeedbackPageHasTheToolbarButNoChoiceOfTheBrowser) {
  driver.tapBarItem("更多");
  driver.select("用户反馈");
  auto feedback = std::dynamic_pointer_cast<FeedBackViewController>(driver.topScreen());
  ASSERT_TRUE(feedback) << driver.screen();
  EXPECT_EQ(feedback->title(), "用户反馈");
  EXPECT_EQ(feedback->webViewRoot->request().url,
            news.baseUrl() + "/newsManagePlatform/addFeedbackInit");
  EXPECT_TRUE(feedback->isToolBarShow);
  // The flag above and the view's own state are checked separately, since the flag alone does not
  // show that the toolbar is visible.
  EXPECT_FALSE(feedback->toolBar->isHidden());
  for (const auto& item : feedback->toolBar->items())
    EXPECT_NE(item->actionName(), "moreAction") << "no way to the system browser";
  // Fetching the address shows that the server has a form there, which the address alone would not
  // prove.
  EXPECT_NE(fetch(feedback->webViewRoot->request().url).find("<form"), std::string::npos);
}

TEST_F(PointsPagesTest, WithoutAPagesBaseThePagesAreOnTheNewsHostAtTheirOwnPorts) {
  // The base from SetUp has to go first, since it takes the place of the addresses derived from
  // the news host. Then the host is kept and the port replaced: 5557 becomes 7002 for the lessons
  // and 7005 for the feedback.
  ModelAgent::setNewsPagesBaseUrl("");
  ModelAgent::setNewsBaseUrl("http://news.orinpay.example:5557");
  EXPECT_EQ(news_pages::lessonsAddress(),
            "http://news.orinpay.example:7002/newsManagePlatform/jifenLesson");
  EXPECT_EQ(news_pages::feedbackAddress(),
            "http://news.orinpay.example:7005/newsManagePlatform/addFeedbackInit");
  ModelAgent::setNewsBaseUrl("");
  EXPECT_EQ(news_pages::lessonsAddress(), "") << "no news platform, no page";
}

class ContactPageTest : public PointsPagesTest {
 protected:
  std::shared_ptr<ContactUsViewController> openContact(const Value& agent) {
    // The record is set before the screen opens, because the page is written from it.
    ModelAgent::setAgentInfo(agent);
    // The page's script gives the title its HTML names.
    ui::WebPages::setScriptHandler(
        [](const ui::WebView& view, const std::string& script) -> std::optional<std::string> {
          // Any other script, or HTML without a title, answers nullopt. The script is compared
          // first, so the search runs just for document.title.
          std::smatch title;
          const std::string& html = view.htmlString();
          if (script != "document.title" ||
              !std::regex_search(html, title, std::regex("<title>([^<]*)</title>")))
            return std::nullopt;
          return title[1].str();
        });
    return open<ContactUsViewController>("ContactUsViewController");
  }
};

TEST_F(ContactPageTest, AnAgentWithOnlyAHotlineGivesExactlyOneRow) {
  auto contact = openContact({{"hotLine", "400-820-5566"}});
  ASSERT_TRUE(contact);
  // The whole page is compared character by character, so any change to its markup or spacing has
  // to be made here too.
  EXPECT_EQ(contact->webViewRoot->htmlString(),
            "<html><head><title>联系我们</title></head> <body> <br><br><br><br><table "
            "width=\"100%\"\u3000border=\"0\" "
            "table-layout:fixed><tr><td style=\"white-space:nowrap\"  align=\"left\" "
            "valign=\"top\">热线电话：</td><td "
            "style=\"word-break:break-all\"  align=\"left\" valign=\"top\" "
            "width=\"80%\">400-820-5566</td></tr>"
            "</table></body></html>");
  EXPECT_EQ(contact->navigationItem().title(), "联系我们");
}

TEST_F(ContactPageTest, EmptyValuesAreLeftOutAndValuesArriveEscaped) {
  // The empty webAddr must lose its whole row, label included. The ampersand and the angle
  // brackets must arrive as entities, so that a value cannot become markup.
  auto contact = openContact({{"hotLine", "400"},
                              {"dwnAddr", "http://d.example/?a=1&b=2"},
                              {"webAddr", ""},
                              {"fullName", "<b>x</b>"}});
  ASSERT_TRUE(contact);
  const std::string& html = contact->webViewRoot->htmlString();
  EXPECT_EQ(html.find("公司网址"), std::string::npos);
  EXPECT_NE(html.find("下载地址：</td>"), std::string::npos);
  EXPECT_NE(html.find(">http://d.example/?a=1&amp;b=2</td>"), std::string::npos) << html;
  EXPECT_NE(html.find(">&lt;b&gt;x&lt;/b&gt;</td>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>x</b>"), std::string::npos);
  EXPECT_LT(html.find("热线电话"), html.find("下载地址"));
  EXPECT_LT(html.find("下载地址"), html.find("公司名称"));

  // contactPage is static and needs no screen, so the empty record is tried on it directly.
  auto empty = ContactUsViewController::contactPage(Value::object());
  EXPECT_NE(empty.find("table-layout:fixed></table>"), std::string::npos)
      << "no record, an empty table";
}

}  // namespace
