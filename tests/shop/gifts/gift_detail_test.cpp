// The two detail screens of a gift pack.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/gifts/gift_screens.h"
#include "shop/gifts/receive_detail_gift_vc.h"
#include "shop/gifts/sent_gift_detail_vc.h"
#include "tests/shop/gifts/gift_test_support.h"
#include "tests/support/orin_test.h"
#include "tests/support/titled_screen.h"

namespace {

using gift_test::pack;
using platform::Value;

// Checks the detail screens of sent and received gift packs by handing each a record and reading
// its labels and pictures back. SetUp registers the gift screens and puts a navigation controller
// with a plain home screen into a visible window. show() then sets the record, pushes the screen
// and runs the loop until idle, so that the labels can be read as soon as it returns. Screens stay
// on the stack until a test pops them.
class GiftDetailTest : public OrinTest {
 protected:
  void SetUp() override {
    registerGiftScreens();
    nav = ui::NavigationController::withRoot(home);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  template <class T>
  std::shared_ptr<T> show(const Value& record) {
    auto screen = std::make_shared<T>();
    // The record is set before the push, so it is in place when the screen is first shown.
    screen->dicData = record;
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }

  static std::string picture(const std::shared_ptr<ui::ImageView>& view) {
    return view && view->image() ? view->image()->name() : "<none>";
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<TitledScreen> home = std::make_shared<TitledScreen>("礼包");
  std::shared_ptr<ui::NavigationController> nav;
  ui::Driver driver;
};

TEST_F(GiftDetailTest, SentPackShowsItsStateAndOpeningTime) {
  // The status is a Value because it may come as text or as a number: 2 and "2" must show the same
  // state. Statuses 0 and 1 have no opening time yet, 2 and 3 show one. An unknown number such as
  // 5 sets neither label, and both keep the -- of the layout.
  struct Case {
    Value status;
    const char* state;  // nullptr: as laid out
    const char* openTime;
  } cases[] = {
      {"0", "已发送", "未打开"},
      {"1", "发送成功", "未打开"},
      {"2", "已开启", "2024-05-05 10:15:00"},
      {"3", "礼金已入账", "2024-05-05 10:15:00"},
      {2, "已开启", "2024-05-05 10:15:00"},
      {"x", "已发送", "未打开"},  // no number reads as 0
      {"5", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.dump());
    Value record = pack("GB1", "3");
    // Replaces the status given to pack(), so the cases differ in this field alone.
    record["status"] = c.status;
    auto screen = show<SentGiftDetailVC>(record);
    EXPECT_EQ(screen->title(), "送出的礼包");
    EXPECT_EQ(screen->labelState->text(), c.state ? c.state : "--");
    EXPECT_EQ(screen->labelOpenTime->text(), c.openTime ? c.openTime : "--");
    EXPECT_EQ(screen->labelTele->text(), "139****5678");
    EXPECT_EQ(screen->labelSendDate->text(), "2024-05-05");
    EXPECT_EQ(screen->labelSendTime->text(), "09:30:00");
    EXPECT_EQ(picture(screen->giftWorsImage), "image4.png");
    for (const auto& line : screen->lineStraigjt) EXPECT_EQ(picture(line), "lineStraight.png");
    EXPECT_EQ(picture(screen->giftWordsView), "giftWords.png");
    nav->popViewController(false);
    env.runUntilIdle();
  }
}

// The amount is text from end to end: 10 must show as 10元, not 10.00元, and 12.50 must keep its
// last zero.
TEST_F(GiftDetailTest, AmountsShowAsTheServerWroteThem) {
  for (const char* amount : {"12.50", "10", "0.01"}) {
    auto sent = show<SentGiftDetailVC>(pack("GB1", "1", amount));
    EXPECT_EQ(sent->labelMoney->text(), std::string(amount) + "元");
    auto received = show<ReceiveDetailGiftVC>(pack("GB1", "2", amount));
    EXPECT_EQ(received->labelMoney->text(), std::string(amount) + "元");
    // Drops the sent and the received screen together, as the second was pushed over the first.
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(GiftDetailTest, ReceivedPackShowsItsDaysOnlyWhenItHasThem) {
  auto opened = show<ReceiveDetailGiftVC>(pack("GB1", "2"));
  EXPECT_EQ(opened->title(), "收到的礼包");
  EXPECT_EQ(opened->labelTele->text(), "138****8000");
  EXPECT_EQ(opened->labelDateSend->text(), "2024-05-05");
  EXPECT_EQ(opened->labelDate->text(), "2024-05-05");
  EXPECT_EQ(opened->moneyArriveDate->text(), "2024-05-07");
  EXPECT_EQ(picture(opened->giftWorsImage), "image4.png");
  EXPECT_EQ(picture(opened->giftLogobig), "giftLogobig.png");
  EXPECT_EQ(picture(opened->giftWords), "giftWords.png");
  // The expected wish is read from the GiftWords list under key 3, so a change of its wording does
  // not break the test.
  EXPECT_EQ(opened->labelGiftWords->text(),
            platform::stringOf(*OrinViewController::getDataList("GiftWords"), "3"));

  // Not opened and without a planned day: both labels as laid out.
  Value record = pack("GB2", "1");
  // An empty planned day must give 待定 rather than a blank label.
  record["planonintoaccountdate"] = "";
  // A value that is no key of the word list is shown as the wish itself.
  record["sendworid"] = "恭喜发财";
  auto unopened = show<ReceiveDetailGiftVC>(record);
  EXPECT_EQ(unopened->labelDate->text(), "未打开");
  EXPECT_EQ(unopened->moneyArriveDate->text(), "待定");
  EXPECT_EQ(unopened->labelGiftWords->text(), "恭喜发财");
  EXPECT_TRUE(driver.exists("来自")) << driver.screen();
}

// The pack's labels leave the view while another screen covers the
// detail, and come back with it.
TEST_F(GiftDetailTest, ReceivedPackShowsTheSameWhenItComesBack) {
  // The screen is held here, so its labels can still be examined after they have left the view.
  auto detail = show<ReceiveDetailGiftVC>(pack("GB1", "2", "8.80"));
  ASSERT_TRUE(driver.exists("8.80元")) << driver.screen();

  auto cover = std::make_shared<TitledScreen>("帮助");
  nav->pushViewController(cover, false);
  env.runUntilIdle();
  EXPECT_FALSE(detail->labelMoney->superview()) << "off the view while covered";
  nav->popViewController(false);
  env.runUntilIdle();

  // The same object has come back, so the texts below were put back into an existing screen and
  // not built by a new one.
  EXPECT_EQ(driver.topScreen(), detail);
  for (const char* text : {"8.80元", "138****8000", "2024-05-05", "2024-05-07", "来自", "到账日期"})
    EXPECT_TRUE(driver.exists(text)) << text << "\n" << driver.screen();
  // The wish label must return as a child of the picture; added straight to the screen's view, its
  // text would still be found but its parent would be wrong.
  EXPECT_EQ(detail->labelGiftWords->superview(), detail->giftWords) << "the wish rides in its picture";
}

}  // namespace
