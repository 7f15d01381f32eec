// The gift-pack home: its three rows and the screens they open.
#include "shop/gifts/gift_main_vc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/class_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/gifts/gift_search_vc.h"
#include "shop/gifts/gift_sending_vc.h"
#include "tests/shop/gifts/gift_test_support.h"

namespace {

// Opens the gift-pack home by its registered class name and checks the layout of its rows and the
// screens behind them. SetUp leaves the home on the stack for each test, which then finds the rows
// by tag to measure them or taps them by their text. The home keeps a pointer to the screen it
// opened last, and the tests use it to show that a new one is built for each touch.
class GiftMainTest : public gift_test::GiftScreensTest {
 protected:
  void SetUp() override {
    GiftScreensTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be checked here before the screen is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    // The menu opens the home by its class name.
    auto screen = std::dynamic_pointer_cast<GiftMainVC>(ui::createScreen("GiftMainVC"));
    ASSERT_TRUE(screen);
    home = open(screen);
  }
  // Looks among the direct subviews of the page and gives null when no button has the tag.
  std::shared_ptr<ui::Button> row(int tag) {
    for (const auto& sub : home->view()->subviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(sub);
      if (button && button->tag() == tag) return button;
    }
    return nullptr;
  }
  std::shared_ptr<GiftMainVC> home;
};

TEST_F(GiftMainTest, ThreeRowsOfThePageWidthStandAt20And90And138) {
  EXPECT_EQ(home->title(), "礼包");
  EXPECT_EQ(home->helpKey, "RedEnvelope");
  EXPECT_TRUE(driver.exists("@help"));
  const double width = home->view()->frame().width();
  struct Case {
    int tag;
    double top;
    const char* text;
    ui::Rect icon;
  } cases[] = {
      {0, 20, "免费送礼包", {20, 11.5, 21, 27}},
      {1, 90, "我送的礼包", {20, 11.5, 25, 29}},
      {2, 138, "收到的礼包", {20, 11.5, 21, 27}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto button = row(c.tag);
    ASSERT_TRUE(button);
    // Rows are centred: on a page 320 wide the left edge is (320 - 310) / 2 = 5.
    EXPECT_EQ(button->frame(), (ui::Rect{(width - 310) / 2, c.top, 310, 50}));
    EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), "buttonBackImage.png");
    EXPECT_EQ(button->actionsForEvent(ui::kTouchUpInside), std::vector<std::string>{"gotoNext:"});
    // The order of the subviews matters, as the casts below take icon, label and arrow by
    // position. Their frames are relative to the button: the arrow, 15 high in a row of 50, stands
    // at (50 - 15) / 2 = 17.5.
    ASSERT_EQ(button->subviews().size(), 3u);
    auto icon = std::dynamic_pointer_cast<ui::ImageView>(button->subviews()[0]);
    auto label = std::dynamic_pointer_cast<ui::Label>(button->subviews()[1]);
    auto arrow = std::dynamic_pointer_cast<ui::ImageView>(button->subviews()[2]);
    ASSERT_TRUE(icon && label && arrow);
    EXPECT_EQ(icon->frame(), c.icon);
    EXPECT_EQ(icon->image()->name(), "leftImage" + std::to_string(c.tag) + ".png");
    EXPECT_EQ(label->frame(), (ui::Rect{57, 6.5, 190, 37}));
    EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(arrow->frame(), (ui::Rect{270, 17.5, 8, 15}));
    EXPECT_EQ(arrow->image()->name(), "rightImage.png");
  }
}

TEST_F(GiftMainTest, EveryTouchOpensAFreshScreen) {
  driver.tap("免费送礼包");
  auto first = std::dynamic_pointer_cast<GiftSendingVC>(driver.topScreen());
  ASSERT_TRUE(first) << driver.screen();
  EXPECT_EQ(home->giftSendingVC, first);
  // Leaves a trace in the first form that would show up if the screen were used again.
  driver.type("@txtFeildMobile1", "139");
  driver.back();
  driver.tap("免费送礼包");
  auto second = std::dynamic_pointer_cast<GiftSendingVC>(driver.topScreen());
  ASSERT_TRUE(second);
  // The first screen is still held by this test, so the second cannot have been given the same
  // address.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->txtFeildMobile1->text(), "") << "a fresh form";
  driver.back();

  // Both rows open the same class of screen, and giftType with the title tells sent from received.
  struct Case {
    const char* row;
    const char* title;
    int giftType;
  } cases[] = {{"我送的礼包", "送出的红包", GiftSearchVC::kSentPacks},
               {"收到的礼包", "收到的红包", GiftSearchVC::kReceivedPacks}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    driver.tap(c.row);
    auto search = std::dynamic_pointer_cast<GiftSearchVC>(driver.topScreen());
    ASSERT_TRUE(search) << driver.screen();
    EXPECT_EQ(search->title(), c.title);
    EXPECT_EQ(search->giftType, c.giftType);
    EXPECT_EQ(home->giftSearchVC, search);
    // Changes the start date, so that a search screen used again would show January and not its
    // default.
    search->txtFeildStartDate->setText("2024-01-01");
    driver.back();
    driver.tap(c.row);
    EXPECT_NE(driver.topScreen(), search);
    EXPECT_EQ(home->giftSearchVC->txtFeildStartDate->text(), "2024-04-06") << "a fresh range";
    driver.back();
  }
}

}  // namespace
