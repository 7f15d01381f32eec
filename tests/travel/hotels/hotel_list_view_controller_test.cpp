// The hotel list: the search it sends page by page (pages from 0), its
// rows, the star texts, the last page, an unreadable answer, and the
// detail a tapped hotel opens.
#include "travel/hotels/hotel_list_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "tests/travel/hotels/hotel_test_support.h"
#include "travel/hotels/hotel_cells.h"
#include "travel/hotels/hotel_detail_view_controller.h"

namespace {

using hotel_test::Value;

const Value kSearch = {{"cityName", "上海"}, {"hotelName", ""}, {"areaName", ""}, {"starCode", ""},
                       {"startDate", "2024-05-06"}, {"endDate", "2024-05-08"}};

class HotelListTest : public hotel_test::HotelTest {
 protected:
  // The list of a search, as the search form pushes it; its first page
  // has arrived and the pull has ended.
  std::shared_ptr<HotelListViewController> openList(const Value& search = kSearch) {
    auto list = std::make_shared<HotelListViewController>();
    list->setArgDic(search);
    nav->pushViewController(list, false);
    env.runUntilIdle();
    env.advance(3);
    return list;
  }
  // `count` hotels named 酒店1 ... of the given stars in turn.
  static Value hotels(int count) {
    Value list = Value::array();
    for (int i = 1; i <= count; ++i) list.push_back(hotel_test::hotel("H" + std::to_string(i), "酒店" + std::to_string(i)));
    return list;
  }
  std::vector<std::string> pagesAsked() {
    std::vector<std::string> pages;
    for (const auto& entry : requestsOf("QKHotelSearchPub")) pages.push_back(platform::stringOf(entry["fields"], "page"));
    return pages;
  }
};

TEST_F(HotelListTest, TheFirstPageIsPageZeroAndEachRowShowsItsHotel) {
  Value one = hotel_test::hotel("H1", "锦程大酒店", "5");
  one["LowestPrice"] = "ignored";  // the server computes it from the rooms
  offer(Value::array({one}));
  auto list = openList();
  EXPECT_EQ(list->title(), "酒店列表");
  EXPECT_EQ(lastFields("QKHotelSearchPub"),
            (Value{{"cityname", "上海"}, {"hotelname", ""}, {"areaname", ""}, {"starcode", ""},
                   {"checkindate", "2024-05-06"}, {"checkoutdate", "2024-05-08"}, {"page", "0"}}));
  ASSERT_EQ(list->listArray.size(), 1u);
  auto cell = std::dynamic_pointer_cast<HotelTableViewCell>(
      list->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell) << driver.screen();
  EXPECT_EQ(cell->nameLabel->text(), "锦程大酒店");
  EXPECT_EQ(cell->starLabel->text(), "五星级");
  EXPECT_EQ(cell->rateLabel->text(), "4.5");
  EXPECT_EQ(cell->commontLabel->text(), "分/123条评论");
  EXPECT_EQ(cell->priceLabel->text(), "￥288");
  EXPECT_EQ(cell->addressLabel->text(), "上海市黄浦区南京东路1号");
  EXPECT_EQ(list->tableView_->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 80);
}

TEST_F(HotelListTest, StarTextsByCode) {
  struct Case {
    const char* code;
    const char* text;
  } cases[] = {{"3", "三星级"}, {"4", "四星级"}, {"5", "五星级"}, {"2", "三星以下"},
               {"abc", "三星以下"}, {"(null)", "三星以下"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(HotelTableViewCell::starMsg(c.code), c.text) << c.code;
}

TEST_F(HotelListTest, TheLogoShowsTheResourcePictureNamedLikeTheAddressUntilItArrives) {
  Value one = hotel_test::hotel("H1", "锦程大酒店");
  // Nobody listens there: the download fails at once and the stand-in stays.
  one["PicUrl"] = "https://127.0.0.1:1/pictures/arrow.png";
  Value two = hotel_test::hotel("H2", "外滩酒店");
  offer(Value::array({one, two}));
  auto list = openList();
  auto first = std::dynamic_pointer_cast<HotelTableViewCell>(
      list->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  auto second = std::dynamic_pointer_cast<HotelTableViewCell>(
      list->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->logoImageView->image());
  EXPECT_EQ(first->logoImageView->image()->name(), "arrow.png");
  EXPECT_FALSE(second->logoImageView->image()) << "no address, no picture";
}

TEST_F(HotelListTest, LoadMoreAsksTheNextPagesUntilThePageCountIsPassed) {
  offer(hotels(25));
  auto list = openList();
  EXPECT_EQ(list->pageCount, 3);
  EXPECT_EQ(list->listArray.size(), 10u);
  pullUp(*list->tableView_);
  env.advance(1);
  pullUp(*list->tableView_);
  env.advance(1);
  EXPECT_EQ(list->listArray.size(), 25u);
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"0", "1", "2"}));
  // The server counts pages from 0: page 3 is past its end and empty.
  pullUp(*list->tableView_);
  env.advance(1);
  EXPECT_EQ(pagesAsked().back(), "3");
  EXPECT_EQ(list->currentPage, 3);
  EXPECT_EQ(list->listArray.size(), 25u);
  letMessagesGo();

  // TOTALPAGE 3 and PAGE 3: the next pull asks nothing and tells the end 0.8 s later.
  pullUp(*list->tableView_);
  EXPECT_EQ(list->currentPage, 3);
  env.advance(0.7);
  EXPECT_FALSE(showsMessage("没有更多信息"));
  env.advance(0.2);
  EXPECT_TRUE(showsMessage("没有更多信息")) << driver.screen();
  EXPECT_EQ(pagesAsked().size(), 4u);

  // A refresh starts again from page 0 and replaces the rows.
  pullDown(*list->tableView_);
  env.advance(1);
  EXPECT_EQ(pagesAsked().back(), "0");
  EXPECT_EQ(list->listArray.size(), 10u);
}

TEST_F(HotelListTest, ASearchWithoutResultsShowsTheEmptyRowWhichOpensNothing) {
  offer(hotels(2));
  Value search = kSearch;
  search["cityName"] = "北京";
  auto list = openList(search);
  EXPECT_EQ(list->pageCount, 1);
  EXPECT_EQ(list->currentPage, 0);
  EXPECT_EQ(rowLines(*list->tableView_), std::vector<std::string>{"暂无数据"});
  EXPECT_EQ(list->tableView_->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 80);
  driver.select("暂无数据");
  EXPECT_EQ(nav->topViewController(), list);
  // With no page counted the next pull asks for page 1.
  pullUp(*list->tableView_);
  EXPECT_EQ(pagesAsked().back(), "1");
}

TEST_F(HotelListTest, AnUnreadableFirstAnswerShowsTheEmptyRow) {
  server.control({{"fault", "malformedXml"}, {"count", 1}});
  auto list = openList();
  EXPECT_TRUE(list->listArray.empty());
  EXPECT_FALSE(list->isLoading);
  EXPECT_EQ(rowLines(*list->tableView_), std::vector<std::string>{"暂无数据"});
}

TEST_F(HotelListTest, ATappedHotelOpensItsDetailForTheSearchedStay) {
  offer(hotels(3));
  auto list = openList();
  driver.select("酒店2");
  auto detail = std::dynamic_pointer_cast<HotelDetailViewController>(nav->topViewController());
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->argDics, (Value{{"startDate", "2024-05-06"}, {"endDate", "2024-05-08"}, {"HotelId", "H2"}}));
  EXPECT_EQ(lastFields("QKHotelPub"),
            (Value{{"hotelid", "H2"}, {"checkindate", "2024-05-06"}, {"checkoutdate", "2024-05-08"}}));
  EXPECT_EQ(platform::stringOf(detail->detailDic, "HotelName"), "酒店2");
}

TEST_F(HotelListTest, AClosedSearchSendsNothing) {
  switchOff("QKHotelSearchPub.Req_1111111111_1111111111");
  auto list = openList();
  EXPECT_TRUE(requestsOf("QKHotelSearchPub").empty());
  EXPECT_EQ(alertText(), "友情提示|系统维护中");
}

}  // namespace
