// The lists of gift packs: rows of sent and received packs, their details,
// and the opening of a received pack at the payment server.
#include "shop/gifts/gift_list_vc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/gifts/labelled_button.h"
#include "shop/gifts/receive_detail_gift_vc.h"
#include "shop/gifts/received_gift_cell.h"
#include "shop/gifts/sent_gift_detail_vc.h"
#include "tests/shop/gifts/gift_test_support.h"

namespace {

using gift_test::kRecipient;
using gift_test::pack;
using platform::Value;

// Shows lists of gift packs and follows a touch to the detail screen or to the opening request at
// the payment server. Sent packs take one row each, while received packs stand two to a row, so
// the helpers turn a pack's index into a row and a side. A received pack that is still unopened is
// opened at the server first, and its answer both marks the pack in the list and brings up the
// detail. Tests that open packs sign in as the recipient and seed the server separately, since the
// list works on its own copy of the records.
class GiftListTest : public gift_test::GiftScreensTest {
 protected:
  std::shared_ptr<GiftListVC> openList(int type, const Value& packs) {
    auto list = std::make_shared<GiftListVC>();
    // Type and records are both set before the list is opened; the type decides which of the two
    // arrays is filled.
    list->giftListType = type;
    (type == GiftListVC::kSentList ? list->arraySentData : list->arrayReceiveData) = packs;
    return open(list);
  }

  // The received row's cell (scrolled into sight).
  std::shared_ptr<ReceivedGiftCell> rowCell(GiftListVC& list, int row) {
    list.tableView->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::None, false);
    return std::dynamic_pointer_cast<ReceivedGiftCell>(list.tableView->cellForRowAtIndexPath({0, row}));
  }

  // A finger on the received pack at `index` of the list.
  void touch(GiftListVC& list, int index) {
    // Two packs share a row: index 3 is in row 1, on the right, and index 4 in row 2, on the left.
    auto cell = rowCell(list, index / 2);
    ASSERT_TRUE(cell);
    auto item = cell->item(index % 2);
    // A row with a single pack hides its right item, so a touch there would be a mistake in the
    // test.
    ASSERT_FALSE(item->isHidden());
    ASSERT_TRUE(item->simulateTap());
    env.runUntilIdle();
  }

  // What the received pack at `index` shows: its texts and picture.
  std::string itemText(GiftListVC& list, int index) {
    // Gives <no row> when the table has no such cell, which makes a failed comparison readable.
    auto cell = rowCell(list, index / 2);
    return cell ? cell->item(index % 2)->visibleText() : "<no row>";
  }
  std::string itemPicture(GiftListVC& list, int index) {
    auto cell = rowCell(list, index / 2);
    const auto& picture = index % 2 == 0 ? cell->imageView0 : cell->imageView1;
    return picture->image() ? picture->image()->name() : "<none>";
  }

  // Counts the opening requests logged so far, which shows whether a touch went to the server or
  // was answered from the list.
  std::size_t openings() { return requestsOf("QKOpenGiftBag").size(); }
};

TEST_F(GiftListTest, FiveReceivedPacksMakeThreeRowsEachShowingItsOwn) {
  Value packs = Value::array();
  // The amounts run from 1.00 to 5.00, so an item showing another pack's record is noticed.
  for (int i = 0; i < 5; ++i) packs.push_back(pack("GB" + std::to_string(i), "1", std::to_string(i + 1) + ".00"));
  auto list = openList(GiftListVC::kReceivedList, packs);
  EXPECT_EQ(list->title(), "收到的红包");
  // Five packs need (5 + 1) / 2 = 3 rows, the last of them half filled.
  ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(list->tableView->rectForRowAtIndexPath({0, row}).height(), 120);

  // The second pass repeats the checks after a reload, where a cell that kept the content of an
  // earlier pack would show.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "after a reload" : "first");
    auto rows = list->tableView->rowTexts();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"￥1.00 未打开 138****8000 2024-05-05",
                                                       "￥2.00 未打开 138****8000 2024-05-05"}));
    EXPECT_EQ(rows[1].texts, (std::vector<std::string>{"￥3.00 未打开 138****8000 2024-05-05",
                                                       "￥4.00 未打开 138****8000 2024-05-05"}));
    EXPECT_EQ(rows[2].texts, (std::vector<std::string>{"￥5.00 未打开 138****8000 2024-05-05"}));
    for (int index = 0; index < 5; ++index) {
      auto cell = rowCell(*list, index / 2);
      // The tag carries the pack's index in the list, counted across rows and not within one.
      EXPECT_EQ(cell->item(index % 2)->tag(), index);
      EXPECT_EQ(itemPicture(*list, index), "giftLogo.png");
    }
    EXPECT_TRUE(rowCell(*list, 2)->item1->isHidden()) << "the third row holds its left item only";
    list->tableView->reloadData();
    env.runUntilIdle();
  }
}

TEST_F(GiftListTest, SentRowShowsItsDetailAndItsHighlightGoesHalfASecondLater) {
  Value packs = Value::array({pack("GB1", "1", "25.00"), pack("GB2", "3", "8.00")});
  auto list = openList(GiftListVC::kSentList, packs);
  EXPECT_EQ(list->title(), "送出的红包");
  ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 2);
  EXPECT_EQ(list->tableView->rectForRowAtIndexPath({0, 0}).height(), 60);
  auto rows = list->tableView->rowTexts();
  EXPECT_EQ(rows[1].texts, (std::vector<std::string>{"139****5678", "8.00元", "2024-05-05"}));

  driver.select("8.00元");
  auto detail = std::dynamic_pointer_cast<SentGiftDetailVC>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  // The detail receives the whole record of the touched row, not just the fields the row displays.
  EXPECT_EQ(detail->dicData, packs[1]);
  EXPECT_EQ(detail->labelState->text(), "礼金已入账");
  EXPECT_EQ(list->tableView->indexPathForSelectedRow(), (ui::IndexPath{0, 1}));
  // 0.4 seconds after the tap the row is still selected, and at 0.6 it no longer is, which
  // brackets the half second from both sides.
  env.advance(0.4);
  EXPECT_TRUE(list->tableView->indexPathForSelectedRow());
  env.advance(0.2);
  EXPECT_FALSE(list->tableView->indexPathForSelectedRow());
  driver.back();
  EXPECT_EQ(driver.topScreen(), list);
  EXPECT_FALSE(list->tableView->indexPathForSelectedRow());
}

TEST_F(GiftListTest, OpeningAPackShowsItsDetailAndMarksItOpened) {
  signInAs(kRecipient);
  // The server needs its own copy of the pack, because the opening is decided there and not from
  // the list.
  seed(pack("GB1", "1", "12.50"));
  Value packs = Value::array({pack("GB1", "1", "12.50"), pack("GB2", "3", "6.00")});
  auto list = openList(GiftListVC::kReceivedList, packs);

  touch(*list, 0);
  ASSERT_EQ(openings(), 1u);
  Value sent = requestsOf("QKOpenGiftBag")[0]["fields"];
  EXPECT_EQ(platform::stringOf(sent, "giftId"), "GB1");
  // The day into the account is sent as eight digits without dashes.
  EXPECT_EQ(platform::stringOf(sent, "intoAccountTime"), "20240507");
  EXPECT_EQ(platform::stringOf(sent, "mobileNo"), kRecipient);
  EXPECT_TRUE(shows("礼包打开成功")) << driver.screen();
  auto detail = std::dynamic_pointer_cast<ReceiveDetailGiftVC>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  // The detail keeps status 1 although the list and the server now say 2: it was given the record
  // as it stood before the opening.
  EXPECT_EQ(detail->dicData, packs[0]) << "the pack as it was listed";
  EXPECT_EQ(list->giftDetailVC, detail);
  EXPECT_EQ(platform::stringOf(serverPack("GB1"), "status"), "2");

  driver.back();
  EXPECT_EQ(itemText(*list, 0), "￥12.50 已打开 138****8000 2024-05-05");
  EXPECT_EQ(itemPicture(*list, 0), "giftLogoOpen.png");

  // An opened pack shows its detail without asking the server.
  for (int index : {0, 1}) {
    // Pack 0 has just been opened and pack 1 was credited from the start. Neither may be asked for
    // again, so the count after the loop is still one.
    touch(*list, index);
    auto shown = std::dynamic_pointer_cast<ReceiveDetailGiftVC>(driver.topScreen());
    ASSERT_TRUE(shown) << driver.screen();
    EXPECT_EQ(platform::stringOf(shown->dicData, "bagid"), index == 0 ? "GB1" : "GB2");
    driver.back();
  }
  EXPECT_EQ(openings(), 1u);
}

TEST_F(GiftListTest, ARefusedOpeningShowsWhyAndChangesNothing) {
  signInAs(kRecipient);
  // The server already has the pack as opened while the list still shows it unopened, so the
  // request is sent and refused.
  Value opened = pack("GB1", "2");
  seed(opened);  // opened elsewhere already
  Value packs = Value::array({pack("GB1", "1")});
  auto list = openList(GiftListVC::kReceivedList, packs);

  touch(*list, 0);
  EXPECT_EQ(openings(), 1u);
  EXPECT_TRUE(shows("礼包已打开")) << driver.screen();
  EXPECT_EQ(driver.topScreen(), list);
  // A refusal must not mark the pack, even though the reason says that it is open; the records
  // stay equal to those handed in.
  EXPECT_EQ(list->arrayReceiveData, packs);
  EXPECT_EQ(itemText(*list, 0), "￥12.50 未打开 138****8000 2024-05-05");
  EXPECT_EQ(itemPicture(*list, 0), "giftLogo.png");
}

TEST_F(GiftListTest, AnOpeningGivesUpAfterThirtySeconds) {
  signInAs(kRecipient);
  seed(pack("GB1", "1"));
  auto list = openList(GiftListVC::kReceivedList, Value::array({pack("GB1", "1")}));
  env.setStallLimit(0.2);  // the held answer is not waited for
  // Holds the next answer back at the server, so that the opening can end by its time limit alone.
  server.control({{"fault", "hang"}, {"count", 1}});
  touch(*list, 0);
  // Makes sure that the request has arrived and is being held before the clock is moved.
  ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 1}}), "inFlight"), 1);
  // At 29 seconds nothing may show yet; the further 1.5 bring it to 30.5, just past the limit.
  env.advance(29);
  EXPECT_FALSE(shows("网络连接失败"));
  env.advance(1.5);
  EXPECT_TRUE(shows("网络连接失败")) << driver.screen();
  EXPECT_EQ(driver.topScreen(), list);
  EXPECT_EQ(itemText(*list, 0), "￥12.50 未打开 138****8000 2024-05-05");
  // Lets the held answer go and waits until nothing is in flight, so that the request does not
  // outlast the test.
  server.control({{"release", true}});
  ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
}

// The pack whose opening was asked for is the one marked opened, though
// another was touched while the answer was on its way.
TEST_F(GiftListTest, TheAnswerMarksThePackItWasAskedFor) {
  signInAs(kRecipient);
  seed(pack("GB1", "1"));
  Value packs = Value::array({pack("GB1", "1"), pack("GB2", "3", "6.00")});
  auto list = openList(GiftListVC::kReceivedList, packs);
  env.setStallLimit(0.2);
  server.control({{"fault", "hang"}, {"count", 1}});
  touch(*list, 0);
  ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 1}}), "inFlight"), 1);

  // This touch moves the list's tag to 1 while the answer for pack 0 is still held. Marking the
  // pack by the tag when the answer arrives would change the wrong one.
  touch(*list, 1);  // credited: its detail at once
  ASSERT_TRUE(std::dynamic_pointer_cast<ReceiveDetailGiftVC>(driver.topScreen())) << driver.screen();
  EXPECT_EQ(list->tag, 1);
  driver.back();

  server.control({{"release", true}});
  // The list already holds a detail screen, that of pack 1, so waiting for any detail would end at
  // once. Comparing the record waits for the one that belongs to pack 0.
  ASSERT_TRUE(env.runUntil([&] { return list->giftDetailVC && list->giftDetailVC->dicData == packs[0]; }));
  env.runUntilIdle();
  EXPECT_EQ(platform::stringOf(list->arrayReceiveData[0], "status"), "2");
  // The pack touched last keeps its credited state.
  EXPECT_EQ(platform::stringOf(list->arrayReceiveData[1], "status"), "3");
  EXPECT_EQ(itemText(*list, 0), "￥12.50 已打开 138****8000 2024-05-05");
  EXPECT_EQ(itemText(*list, 1), "￥6.00 已入账 138****8000 2024-05-05");
}

}  // namespace
