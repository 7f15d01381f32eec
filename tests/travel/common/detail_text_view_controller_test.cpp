// The long-text viewer: the text's line breaks as "<br>" in the fixed page,
// the opener's title, and no navigation away from the page.
#include "travel/common/detail_text_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "tests/support/orin_test.h"

namespace {

// Each test gets its own fixture: a window showing a navigation controller whose root is a plain
// opener, onto which open() pushes the viewer under test.
class DetailTextViewControllerTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  // Opened as the hotel screens open it: titled by the row, with its text.
  std::shared_ptr<DetailTextViewController> open(const std::string& title, const std::string& text) {
    auto viewer = std::make_shared<DetailTextViewController>();
    viewer->setTitle(title);
    // Title and text are both set before the push, so the page checked later is built from a text
    // the viewer already had when it came on screen.
    viewer->setContentText(text);
    nav->pushViewController(viewer, true);
    env.runUntilIdle();
    return viewer;
  }

  // Members initialise in declaration order, and nav is built from opener, so opener has to stay
  // above it.
  std::shared_ptr<ui::ViewController> opener = std::make_shared<ui::ViewController>();
  std::shared_ptr<ui::NavigationController> nav = ui::NavigationController::withRoot(opener);
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Device::current().screenBounds);
  ui::Driver driver{[this] { env.runUntilIdle(); }};
};

TEST_F(DetailTextViewControllerTest, TheTextsLinesBecomeBreaksInTheFixedPage) {
  struct Case {
    const char* text;
    const char* page;
  } cases[] = {
      {"a\nb", R"(<html><body><font size="8" face="Verdana">a<br>b</font></body></html>)"},
      {"免费无线网络\n停车场\n餐厅", R"(<html><body><font size="8" face="Verdana">免费无线网络<br>停车场<br>餐厅</font></body></html>)"},
      {"", R"(<html><body><font size="8" face="Verdana"></font></body></html>)"},
      // Markup is the text's own and takes effect.
      {"<b>早餐</b>", R"(<html><body><font size="8" face="Verdana"><b>早餐</b></font></body></html>)"},
  };
  // Each case opens a fresh viewer. For "a\nb" the expected page holds "a<br>b", and an empty text
  // still gives the full page with nothing between the font tags.
  for (const auto& c : cases) {
    auto viewer = open("设施服务", c.text);
    // The assertion ends the whole test when there is no web view, because the lines below
    // dereference it.
    ASSERT_TRUE(viewer->webView);
    EXPECT_EQ(viewer->webView->htmlString(), c.page) << c.text;
    EXPECT_EQ(viewer->webView->request().url, "about:blank");
    EXPECT_EQ(viewer->title(), "设施服务");
    // Popping without animation puts the opener back on top, so viewers do not pile up from case
    // to case.
    nav->popViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(DetailTextViewControllerTest, LinksAndScriptsOfTheTextNavigateNowhere) {
  auto viewer = open("酒店介绍", R"(<a href="http://evil.example/">点此</a>)");
  const std::string page = viewer->webView->htmlString();
  // The count is taken before the attempts and compared afterwards, so URLs already recorded by
  // the shared application do not matter.
  const std::size_t opened = ui::Application::shared()->openedExternalURLs().size();
  EXPECT_FALSE(viewer->webView->simulateNavigation("http://evil.example/", ui::NavigationType::LinkClicked));
  EXPECT_FALSE(viewer->webView->simulateNavigation("http://ads.example/frame", ui::NavigationType::Other, false));
  EXPECT_FALSE(viewer->webView->simulateNavigation("tel:10086", ui::NavigationType::LinkClicked));
  env.runUntilIdle();
  // A refused navigation must also leave the loaded page as it was, not just return false.
  EXPECT_EQ(viewer->webView->htmlString(), page);
  EXPECT_EQ(ui::Application::shared()->openedExternalURLs().size(), opened);
}

TEST_F(DetailTextViewControllerTest, TheBackButtonReturnsToTheOpener) {
  open("优惠", "连住两晚赠送接机一次");
  driver.back();
  EXPECT_EQ(nav->topViewController(), opener);
}

}  // namespace
