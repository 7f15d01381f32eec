// The web pages of the stand-in news platform: the points lessons with
// their bridge link and lesson links, the feedback form and its thanks.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/http_client.h"
#include "tests/support/newsserver_process.h"

namespace {

class NewsPagesTest : public NewsServerTest {
 protected:
  struct Page {
    long status = 0;
    std::string body;
  };
  // A request that fails outright leaves the status at 0, so the callers' checks for 200 or 404
  // fail instead of reading an empty page as an answer.
  Page get(const std::string& pathAndQuery) {
    auto request = net::Request::create(news.baseUrl() + pathAndQuery);
    Page page;
    if (!request->startSynchronous()) return page;
    page.status = request->status();
    page.body = request->body();
    return page;
  }
};

TEST_F(NewsPagesTest, TheLessonsPageLinksTheLessonsAndGoesHomeThroughTheBridge) {
  Page list = get("/newsManagePlatform/jifenLesson");
  ASSERT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("<title>积分课堂</title>"), std::string::npos) << list.body;
  // Decoded, the json parameter reads {"function":"goHome","argument":null}: the bridge call
  // travels percent-encoded inside the link.
  EXPECT_NE(
      list.body.find(
          "href=\"nvurl://?json=%7B%22function%22%3A%22goHome%22%2C%22argument%22%3Anull%7D\""),
      std::string::npos)
      << list.body;
  // The link is relative: from /newsManagePlatform/jifenLesson it leads to the address fetched
  // next.
  EXPECT_NE(list.body.find("href=\"jifenLesson?id=2\""), std::string::npos) << list.body;
  Page lesson = get("/newsManagePlatform/jifenLesson?id=2");
  ASSERT_EQ(lesson.status, 200);
  EXPECT_NE(lesson.body.find("<title>积分怎样兑换</title>"), std::string::npos) << lesson.body;
}

TEST_F(NewsPagesTest, TheFeedbackFormThanksForAFilledForm) {
  Page form = get("/newsManagePlatform/addFeedbackInit");
  ASSERT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<title>用户反馈</title>"), std::string::npos);
  EXPECT_NE(form.body.find("action=\"addFeedback\""), std::string::npos);
  // The content is 很好 in percent-encoded UTF-8, three bytes for each character.
  EXPECT_NE(
      get("/newsManagePlatform/addFeedback?content=%E5%BE%88%E5%A5%BD").body.find("感谢您的反馈"),
      std::string::npos);
  // The parameter is present but empty, which must bring the refusal and not the thanks.
  EXPECT_NE(get("/newsManagePlatform/addFeedback?content=").body.find("反馈内容不能为空"),
            std::string::npos);
  // An unknown page under the same path is a 404, so the pages above are not one catch-all answer.
  EXPECT_EQ(get("/newsManagePlatform/other").status, 404);
}

}  // namespace
