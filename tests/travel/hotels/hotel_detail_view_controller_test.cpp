// The hotel detail: empty until its answer, then the picture header with
// the name, the score row, the texts (three open whole), the room types
// (each opening the room booking with the hotel's data), the call button;
// refused and unreadable answers. And the cells of the hotel screens.
#include "travel/hotels/hotel_detail_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/images_background_view.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/web_view.h"
#include "tests/travel/hotels/hotel_test_support.h"
#include "travel/common/detail_text_view_controller.h"
#include "travel/hotels/hotel_cells.h"
#include "travel/hotels/room_detail_view_controller.h"

namespace {

using hotel_test::Value;

// The fixture opens the detail without the hotel list and hands it back after the server's answer
// has been dealt with. Tests put their hotels on the server with offer before opening, since the
// detail is requested right away.
class HotelDetailTest : public hotel_test::HotelTest {
 protected:
  // The detail of the hotel for 6 to 8 May, as the hotel list opens it.
  std::shared_ptr<HotelDetailViewController> openDetail(const std::string& hotelId) {
    auto detail = std::make_shared<HotelDetailViewController>();
    nav->pushViewController(detail, false);
    // The dates are passed with the hotel's id because the detail keeps them for the room booking.
    // Running until idle lets the answer arrive before a test looks at the table.
    detail->requestHotelDetail({{"startDate", "2024-05-06"}, {"endDate", "2024-05-08"}, {"HotelId", hotelId}});
    env.runUntilIdle();
    return detail;
  }
  // Asks the controller for the header of the first section directly, as the table would. The
  // result is null if the view is not of the expected cell type.
  std::shared_ptr<HeadTableViewCell> header(HotelDetailViewController& detail) {
    return std::dynamic_pointer_cast<HeadTableViewCell>(detail.tableViewViewForHeaderInSection(*detail.tableView, 0));
  }
};

// Covers both sections in one list of lines: the score row and four texts, then one line per room.
// The second room has its own price, 328 against the default 288, so a price taken from the wrong
// room would show.
TEST_F(HotelDetailTest, TheHotelShowsUnderItsPicturesWithScoreTextsAndRooms) {
  Value pictures = Value::array({"https://127.0.0.1:1/h1/a.jpg", "https://127.0.0.1:1/h1/b.jpg"});
  Value one = hotel_test::hotel("H1", "锦程大酒店", "4",
                                Value::array({hotel_test::room("101", "标准间"), hotel_test::room("102", "大床房", "328")}));
  one["PicUrls"] = pictures;
  offer(Value::array({one}));
  auto detail = openDetail("H1");
  EXPECT_EQ(detail->title(), "酒店详情");
  EXPECT_EQ(rowLines(*detail->tableView),
            (std::vector<std::string>{"4.5|分 好评:120条  差评:3条  四星级", "地址|上海市黄浦区南京东路1号",
                                      "设施服务|免费无线网络\n停车场", "交通状况|近地铁站", "酒店介绍|外滩旁",
                                      "标准间|约￥288元", "大床房|约￥328元"}));
  EXPECT_EQ(detail->callBtn->currentTitle(), "预订电话:021-63210000");
  EXPECT_EQ(detail->tableViewTitleForHeaderInSection(*detail->tableView, 1), "房型");
  // The first row begins at 105, so that much height lies above it for the picture header.
  EXPECT_EQ(detail->tableView->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).y(), 105);

  auto head = header(*detail);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->hotelNameLabel->text(), "锦程大酒店");
  ASSERT_TRUE(head->pictureStrip());
  // Two addresses in PicUrls make two pictures in the strip.
  EXPECT_EQ(head->pictureStrip()->arrayCount(), 2);
}

// The star value arrives as text and may be unusable. "4" is put into words, while "abc" and a
// missing field both fall back to the lowest group; an empty text shows nothing at all, which
// keeps it apart from a missing one.
TEST_F(HotelDetailTest, StarTextsOfTheScoreRow) {
  struct Case {
    Value star;
    const char* shown;
  } cases[] = {{"4", "四星级"}, {"abc", "三星以下"}, {"", ""}, {nullptr, "三星以下"}};
  for (const auto& c : cases) {
    Value one = hotel_test::hotel("H1", "锦程大酒店");
    // A null in the table stands for a field that is absent, so the key is removed instead of
    // being sent as null.
    if (c.star.is_null()) one.erase("Star");
    else one["Star"] = c.star;
    offer(Value::array({one}));
    auto detail = openDetail("H1");
    auto score = std::dynamic_pointer_cast<ScoreCell>(detail->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(score);
    EXPECT_EQ(score->commontLabel->text(), std::string("分 好评:120条  差评:3条  ") + c.shown) << c.star.dump();
    // Takes this detail off the stack before the next case offers its hotel and opens another.
    nav->popViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(HotelDetailTest, OnlyTheLongTextsOpenInTheViewer) {
  offer(Value::array({hotel_test::hotel("H1", "锦程大酒店")}));
  auto detail = openDetail("H1");
  // The score and the address rows are selected first and must leave the detail on top. Had either
  // opened a screen, the check below would find that screen instead.
  driver.select("4.5");
  driver.select("地址");
  EXPECT_EQ(nav->topViewController(), detail);
  driver.select("设施服务");
  auto viewer = std::dynamic_pointer_cast<DetailTextViewController>(nav->topViewController());
  ASSERT_TRUE(viewer) << driver.screen();
  EXPECT_EQ(viewer->title(), "设施服务");
  // The viewer gets the text as the server sent it, with its break tag, while the row in the table
  // shows a line break in the same place.
  EXPECT_EQ(viewer->contentText, "免费无线网络<br>停车场");
}

// The second room is selected, so handing over the first one regardless would fail.
TEST_F(HotelDetailTest, ARoomOpensTheBookingWithEveryHotelFieldButTheRooms) {
  Value one = hotel_test::hotel("H1", "锦程大酒店", "3",
                                Value::array({hotel_test::room("101", "标准间"), hotel_test::room("102", "大床房", "328")}));
  offer(Value::array({one}));
  auto detail = openDetail("H1");
  driver.select("大床房");
  auto booking = std::dynamic_pointer_cast<RoomDetailViewController>(nav->topViewController());
  ASSERT_TRUE(booking) << driver.screen();
  EXPECT_EQ(booking->title(), "大床房");
  // Built from the very record that was offered: the room list goes out, the chosen room and the
  // two dates come in. The comparison is for equality, so a lost field fails the test as surely as
  // an extra one.
  Value expected = one;
  expected.erase("Rooms");
  expected["Room"] = hotel_test::room("102", "大床房", "328");
  expected["startDate"] = "2024-05-06";
  expected["endDate"] = "2024-05-08";
  EXPECT_EQ(booking->roomDic, expected);
}

TEST_F(HotelDetailTest, AHotelWithoutRoomsShowsTheRoomTitleAlone) {
  offer(Value::array({hotel_test::hotel("H1", "锦程大酒店", "3", Value::array())}));
  auto detail = openDetail("H1");
  // An answered hotel has both sections even when it has no rooms. That differs from a refused
  // answer, which leaves the table with no section at all.
  ASSERT_EQ(detail->tableView->numberOfSections(), 2);
  EXPECT_EQ(detail->tableView->numberOfRowsInSection(1), 0);
  EXPECT_EQ(detail->tableViewTitleForHeaderInSection(*detail->tableView, 1), "房型");
}

TEST_F(HotelDetailTest, TheCallButtonOffersToCallTheHotel) {
  offer(Value::array({hotel_test::hotel("H1", "锦程大酒店")}));
  auto detail = openDetail("H1");
  driver.tap("@callBtn");
  auto app = ui::Application::shared();
  // Asserted first, because reading the last element of an empty list is undefined.
  ASSERT_FALSE(app->openedExternalURLs().empty());
  // The button's title carries a caption before the number, but the address opened holds the
  // number alone. The telprompt scheme asks the user before it dials.
  EXPECT_EQ(app->openedExternalURLs().back(), "telprompt:021-63210000");
  EXPECT_TRUE(app->callPrompt());
}

TEST_F(HotelDetailTest, RefusedAndUnreadableAnswersLeaveTheScreenEmpty) {
  offer(Value::array({hotel_test::hotel("H1", "锦程大酒店")}));
  // H9 was not offered, so the server refuses it and its own text is shown.
  auto unknown = openDetail("H9");
  EXPECT_EQ(unknown->tableView->numberOfSections(), 0);
  EXPECT_TRUE(showsMessage("酒店不存在")) << driver.screen();
  letMessagesGo();

  // H1 does exist on the server, so the empty table here comes from the unreadable answer and not
  // from a missing hotel. The fault is set after the first request and lasts for one, which makes
  // it fall on this detail.
  server.control({{"fault", "malformedXml"}, {"count", 1}});
  auto broken = openDetail("H1");
  EXPECT_EQ(broken->tableView->numberOfSections(), 0);
  EXPECT_TRUE(showsMessage("网络错误，请稍后重试")) << driver.screen();
}

TEST_F(HotelDetailTest, TheHeaderCellsStripLiesUnderTheNameAndNeitherPagesNorShowsDots) {
  auto head = LayoutCell::fromLayout<HeadTableViewCell>("HeadTableViewCell");
  ASSERT_TRUE(head && head->hotelNameLabel);
  // Here the cell is filled by itself, without a controller, from records that each hold their
  // address under IMAGE_URL.
  head->addImageView(Value::array({{{"IMAGE_URL", "https://127.0.0.1:1/a.jpg"}},
                                   {{"IMAGE_URL", "https://127.0.0.1:1/b.jpg"}}}));
  auto strip = head->pictureStrip();
  ASSERT_TRUE(strip);
  // Subviews are drawn in the order of this list, later ones over earlier ones. The strip must
  // come before the label, or the pictures would cover the hotel's name.
  const auto& subviews = head->contentView()->subviews();
  const auto stripAt = std::find(subviews.begin(), subviews.end(), strip);
  const auto nameAt = std::find(subviews.begin(), subviews.end(), head->hotelNameLabel);
  ASSERT_NE(stripAt, subviews.end());
  EXPECT_LT(stripAt, nameAt) << "the name stays on top";
  // The strip fills the whole cell; its frame is measured in the content view's coordinates, so it
  // equals that view's bounds.
  EXPECT_EQ(strip->frame(), head->contentView()->bounds());
  EXPECT_FALSE(strip->autoScroll());
  EXPECT_TRUE(strip->hidePageControl());
  EXPECT_TRUE(strip->pageControlView()->isHidden());
  EXPECT_EQ(strip->backgroundColor(), ui::Color::clear());

  auto score = LayoutCell::fromLayout<ScoreCell>("ScoreCell");
  ASSERT_TRUE(score);
  // Both labels must be connected by the layout, as the score row writes its texts into them.
  EXPECT_TRUE(score->scoreLabel && score->commontLabel);
}

}  // namespace
