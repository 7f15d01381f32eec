// The message centre against the payment server's notices and messages:
// the two kinds by segment, the owner, the order, the answer without new
// items, the read mark and deletion.
#include "account/centre/message_view_controller.h"

#include <gtest/gtest.h>

#include "account/centre/notice_cell.h"
#include "account/centre/public_notice_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "server/models/model_message.h"
#include "tests/account/centre/centre_test_support.h"

namespace {

using centre_test::Value;

// Fixture for a list fed from two places: items stored on the phone, which appear at once, and the
// server's reply, which adds what is newer than the highest code known. Tests seed the store
// before opening the centre, or turn the highest code back to make the server send its items
// again.
class MessageCentreTest : public centre_test::CentreTest {
 protected:
  std::shared_ptr<MessageViewController> openCentre() {
    return open<MessageViewController>("MessageViewController");
  }
  // Takes the codes in list order, so one comparison checks both which items are there and how
  // they are sorted.
  static std::vector<std::string> codes(const MessageViewController& centre) {
    std::vector<std::string> out;
    for (const auto& item : centre.listArray) out.push_back(item->noticeCode);
    return out;
  }
  // Null when the table has no NoticeCell at the index, so callers assert before reading its
  // labels.
  std::shared_ptr<NoticeCell> row(MessageViewController& centre, int index) {
    return std::dynamic_pointer_cast<NoticeCell>(
        centre.listView->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
  }
  // An item kept on the phone for the owner, as received earlier.
  static void store(const std::string& owner, const std::string& code, const std::string& type) {
    // The phone field is the owner by which the centre picks its items. The insert counts as
    // stored only after saveContext succeeds.
    auto item = std::make_shared<MessageList>();
    item->type = type;
    item->noticeCode = code;
    item->noticeTitle = "t" + code;
    item->phone = owner;
    auto data = ModelMessage::shareModelMessage()->dataUtil();
    data->insertNewObject(item);
    ASSERT_TRUE(data->saveContext());
  }
};

TEST_F(MessageCentreTest, NoticesAndMessagesBySegmentNewestFirstOfTheSignedInUserOnly) {
  // A type 3 item belongs to the first segment along with the server's notices. The two items of
  // the other number have codes that would put them first in either segment, so a missing owner
  // filter would show.
  store(centre_test::kMember, "00000200", "3");
  store("13700137000", "00000300", "1");
  store("13700137000", "00000009", "2");
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->title(), "消息中心");
  EXPECT_EQ(centre->navigationItem().titleView(), centre->segmentBtn);
  // Sorted by code from the highest down: the stored 200 stands before the server's 103, 102 and
  // 101.
  EXPECT_EQ(codes(*centre),
            (std::vector<std::string>{"00000200", "00000103", "00000102", "00000101"}));
  EXPECT_EQ(platform::stringOf(lastFields("GetPublicNotice"), "content_type"), "1");

  // Segments count from zero and content types from one, so segment 1 asks for type 2.
  centre->segmentBtn->tapSegment(1);
  env.runUntilIdle();
  EXPECT_EQ(codes(*centre), (std::vector<std::string>{"00000002", "00000001"}));
  EXPECT_EQ(platform::stringOf(lastFields("GetPublicNotice"), "content_type"), "2");
  auto first = row(*centre, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->titleLabel->text(), "实名认证已通过");
  EXPECT_EQ(first->dateLabel->text(), "2024-04-10 15:00:00");
  EXPECT_EQ(first->iconImageView->image()->name(), "msgToRead.png");
}

TEST_F(MessageCentreTest, AnAnswerWithoutNewItemsLeavesTheListAsTheStoreGaveIt) {
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  ASSERT_EQ(centre->listArray.size(), 3u);
  const auto asked = requestsOf("GetPublicNotice").size();

  // The store's items come at once; the server has nothing newer.
  centre->requestPublicNotice();
  EXPECT_EQ(centre->listArray.size(), 3u);
  // Emptying the list between the store's step and the server's answer is the trick of this test:
  // if the completion ran a second time, the list would be filled again.
  centre->listArray.clear();
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("GetPublicNotice").size(), asked + 1);
  // The request names the highest code already received, and the server sends only what lies above
  // it.
  EXPECT_EQ(platform::stringOf(lastFields("GetPublicNotice"), "noticeCode"), "00000103");
  EXPECT_TRUE(centre->listArray.empty()) << "the completion ran only once";

  // With the highest code forgotten the server sends them again: the list
  // is replaced a second time.
  ModelMessage::setMessageMaxCode("00000000", false);
  centre->requestPublicNotice();
  centre->listArray.clear();
  env.runUntilIdle();
  // Three and not six: items sent again do not double those in the store.
  EXPECT_EQ(centre->listArray.size(), 3u);
}

// Follows the item in row 1 through opening and returning, then once more when it is already read.
TEST_F(MessageCentreTest, OpeningAnUnreadItemMarksItReadOnReturn) {
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  EXPECT_EQ(row(*centre, 1)->iconImageView->image()->name(), "msgToRead.png");
  driver.select("五一假期客服时间调整");
  auto detail = std::dynamic_pointer_cast<PublicNoticeViewController>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->title(), "消息详细");
  EXPECT_EQ(detail->titleLabel->text(), "五一假期客服时间调整");
  EXPECT_NE(detail->contentTextView->text().find("5月1日至5月5日"), std::string::npos);
  EXPECT_EQ(detail->dateLabel->text(), "2024-04-25 10:00:00");
  driver.back();
  // The row is drawn anew on return, and the unread item above it keeps its mark.
  EXPECT_EQ(row(*centre, 1)->iconImageView->image()->name(), "msgRead.png");
  EXPECT_EQ(row(*centre, 0)->iconImageView->image()->name(), "msgToRead.png");
  EXPECT_EQ(ModelMessage::newMessageCount(), 2) << "stored read: the two other notices stay new";

  driver.select("五一假期客服时间调整");
  driver.back();
  EXPECT_EQ(row(*centre, 1)->iconImageView->image()->name(), "msgRead.png");
  // Opening a read item again must not lower the count: of three notices one is read, so two stay
  // new both times.
  EXPECT_EQ(ModelMessage::newMessageCount(), 2);
}

// The array shrinks at once but the table is redrawn only after half a second. Between the two,
// the table still counts three rows for two items.
TEST_F(MessageCentreTest, ADeletedItemGoesAtOnceAndComesBackOnlyWhenTheServerSendsIt) {
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  ASSERT_EQ(centre->listArray.size(), 3u);
  const auto last = ui::IndexPath::forRow(2, 0);
  EXPECT_EQ(centre->listView->swipeToDelete(last), "删除");
  ASSERT_TRUE(centre->listView->confirmDelete(last));
  EXPECT_EQ(codes(*centre), (std::vector<std::string>{"00000103", "00000102"}));
  EXPECT_EQ(centre->listView->numberOfRowsInSection(0), 3) << "drawn again half a second later";
  // In that gap the table may ask for row 2, which the array no longer has. The method must give
  // something other than a notice cell and not read past the end.
  EXPECT_FALSE(std::dynamic_pointer_cast<NoticeCell>(
      centre->tableViewCellForRowAtIndexPath(*centre->listView, last)))
      << "no row past the shortened list";
  // 0.49 seconds is just short of the half second, and the 0.02 that follow step just over it.
  env.advance(0.49);
  EXPECT_EQ(centre->listView->numberOfRowsInSection(0), 3);
  env.advance(0.02);
  EXPECT_EQ(centre->listView->numberOfRowsInSection(0), 2);

  // The deleted item was 101 and the highest known code is still 103, so the server does not send
  // it. Only turning the code back to zero below brings it back, in its old place at the end.
  centre->requestPublicNotice();
  env.runUntilIdle();
  EXPECT_EQ(codes(*centre), (std::vector<std::string>{"00000103", "00000102"}));
  ModelMessage::setMessageMaxCode("00000000", false);
  centre->requestPublicNotice();
  env.runUntilIdle();
  EXPECT_EQ(codes(*centre), (std::vector<std::string>{"00000103", "00000102", "00000101"}));
}

TEST_F(MessageCentreTest, DeletingTheLastItemLeavesAnEmptyListAndRefreshAsksAgain) {
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  centre->segmentBtn->tapSegment(1);
  env.runUntilIdle();
  // Row 0 is deleted twice, since the second message moves up. The half second in each round lets
  // the table catch up with the array before the next swipe.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(centre->listView->swipeToDelete(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(centre->listView->confirmDelete(ui::IndexPath::forRow(0, 0)));
    env.advance(0.5);
  }
  EXPECT_TRUE(centre->listArray.empty());
  EXPECT_EQ(centre->listView->numberOfRowsInSection(0), 0);
  const auto asked = requestsOf("GetPublicNotice").size();
  driver.tapBarItem("刷新");
  // The highest code outlives the deleted items, so the refresh does ask the server, yet nothing
  // comes back.
  EXPECT_EQ(requestsOf("GetPublicNotice").size(), asked + 1);
  EXPECT_TRUE(centre->listArray.empty());
}

}  // namespace
