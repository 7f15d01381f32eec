// "我的刷卡器": the readers and cards the stand-in payment server binds to
// the member, and the bank logos that come from the server's bank ids.
#include "checkout/user_swipe_card_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using order_entry_test::kMember;
using platform::Value;

class MyReadersTest : public order_entry_test::OrderEntryTest {
 protected:
  // The assertion returns from this helper only: a refused setup marks the test as failed, but the
  // test that called it runs on.
  void bind(const Value& readers) {
    auto stored = server.control({{"boundReaders", readers}, {"mobile", kMember}});
    ASSERT_TRUE(platform::boolOf(stored, "ok")) << stored.dump();
  }

  // Each row's texts, section by section.
  std::vector<std::vector<std::string>> rows(UserSwipeCardController& screen) {
    // The rows come out as one flat list without their section numbers, so a test that cares about
    // sections checks those separately.
    std::vector<std::vector<std::string>> out;
    for (const auto& row : screen.swipeTableView->rowTexts()) out.push_back(row.texts);
    return out;
  }

  // The logo's picture name of a card row.
  static std::string logoOf(ui::TableView& table, int section, int row) {
    // The first image view in the cell's content counts as the logo. The bracketed answers tell a
    // missing cell, picture or view apart in a failure message.
    auto cell = table.cellForRowAtIndexPath({section, row});
    if (!cell) return "<no cell>";
    for (const auto& view : cell->contentView()->subviews()) {
      if (auto logo = std::dynamic_pointer_cast<ui::ImageView>(view))
        return logo->image() ? logo->image()->name() : "<no image>";
    }
    return "<no logo>";
  }
};

TEST_F(MyReadersTest, ReadersWithTheirCardsOneSectionEach) {
  // One reader has no cards and still gets its section; the other has four, of which the one with
  // an empty bankId must not show up as a row.
  bind(Value::array({
      {{"terminalId", "ORIN0001"}, {"bindCards", Value::array()}},
      {{"terminalId", "ORIN0002"},
       {"bindCards",
        Value::array({{{"bankId", "102"}, {"cardNo", "6222020200112233445"}},
                      {{"bankId", ""}, {"cardNo", "6228480000000000000"}},
                      {{"bankId", "999"}, {"cardNo", "6200000000000001"}},
                      {{"bankId", "../x"}, {"cardNo", "6200000000000002"}}})}},
  }));
  auto screen = open<UserSwipeCardController>("UserSwipeCardController");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "我的刷卡器");
  auto sent = requestsOf("QueryBindTerminalAndCard");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(platform::stringOf(sent[0]["fields"], "mobileNo"), kMember);

  // A card number keeps its first six and last four digits, with one star for each digit between:
  // 19 digits give nine stars, 16 digits give six.
  const std::vector<std::vector<std::string>> expected = {
      {"刷卡器", "ORIN0001"},
      {"刷卡器", "ORIN0002"},
      {"622202*********3445"},
      {"620000******0001"},
      {"620000******0002"},
  };
  EXPECT_EQ(rows(*screen), expected) << driver.screen();
  auto& table = *screen->swipeTableView;
  EXPECT_EQ(table.numberOfSections(), 2);
  // Row 0 of a section is the reader itself, so its cards begin at row 1. The card left out leaves
  // no gap, which puts bank 999 at row 2.
  EXPECT_EQ(logoOf(table, 1, 1), "bank_102.jpg");
  EXPECT_EQ(logoOf(table, 1, 2), "bank_default.jpg") << "a bank without a logo";
  EXPECT_EQ(logoOf(table, 1, 3), "bank_default.jpg") << "an id that is no plain name";
  auto cell = table.cellForRowAtIndexPath({1, 1});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "Cell");
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
  auto background = std::dynamic_pointer_cast<ui::ImageView>(cell->backgroundView());
  ASSERT_TRUE(background && background->image());
  EXPECT_EQ(background->image()->name(), "input_base.png");
}

// The id becomes part of a picture's name, so an id with path parts, an empty one and one with a
// full-width digit all fall back to the default picture. So does 999, which is a plain id but has
// no picture.
TEST_F(MyReadersTest, BankLogosAreNamedOnlyByPlainIdsWithAPicture) {
  struct Case {
    const char* bankId;
    const char* logo;
  } cases[] = {
      {"102", "bank_102.jpg"},     {"308", "bank_308.jpg"},         {"999", "bank_default.jpg"},
      {"../x", "bank_default.jpg"}, {"102/../105", "bank_default.jpg"}, {"", "bank_default.jpg"},
      {"10２", "bank_default.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(UserSwipeCardController::bankLogoName(c.bankId), c.logo) << c.bankId;
  // bankLogoName() gives only a name; loading each picture shows that it exists, can be decoded
  // and has the expected width.
  for (const char* logo : {"bank_102.jpg", "bank_308.jpg", "bank_default.jpg"}) {
    auto picture = ui::Image::named(logo);
    ASSERT_TRUE(picture) << logo << " is missing or unreadable (tools/images/make_bank_images.py makes it)";
    EXPECT_EQ(picture->pixelWidth(), 68);
  }
  // The badge of bank 102 in its red, beside the white ring.
  const ui::Rgba badge = ui::Image::named("bank_102.jpg")->pixel(8, 34);
  // The tolerance leaves room for JPEG loss: red passes from 188 to 212.
  EXPECT_NEAR(badge.r, 200, 12);
  EXPECT_NEAR(badge.g, 22, 12);
  EXPECT_NEAR(badge.b, 30, 12);
  const ui::Rgba ring = ui::Image::named("bank_102.jpg")->pixel(34, 20);
  // Green tells the two colours apart, being near 22 in the badge and close to 255 in white.
  EXPECT_GT(ring.g, 230) << "white";
}

TEST_F(MyReadersTest, AnEmptyListAndAnUnreadableAnswer) {
  auto screen = open<UserSwipeCardController>("UserSwipeCardController");
  ASSERT_TRUE(screen);
  // No readers were bound in this test, so the normal answer leaves the table empty.
  EXPECT_TRUE(rows(*screen).empty());
  nav->popToRootViewController(false);

  // The fault is set after the first screen was read and popped, so it meets only the second
  // screen's query. The table is empty again, and the message is what tells a failure from an
  // empty list.
  server.control({{"fault", "http500"}});
  screen = open<UserSwipeCardController>("UserSwipeCardController");
  ASSERT_TRUE(screen);
  EXPECT_TRUE(showsMessage("网络错误，请稍后重试")) << driver.screen();
  EXPECT_TRUE(rows(*screen).empty());
}

TEST_F(MyReadersTest, ASwitchedOffQuerySendsNothing) {
  // The switch is checked before anything goes out: the user gets an alert instead, and the
  // server's log holds no query.
  switchOff("QueryBindTerminalAndCard.Req_1111111111_1111111111");
  auto screen = open<UserSwipeCardController>("UserSwipeCardController");
  ASSERT_TRUE(screen);
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "友情提示");
  EXPECT_TRUE(requestsOf("QueryBindTerminalAndCard").empty());
  EXPECT_TRUE(rows(*screen).empty());
}

}  // namespace
