// The display rules of a gift-pack record, and the pictures the gift
// screens show.
#include "shop/gifts/gift_pack.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

using platform::Value;

// Expected wishes are read from the same "GiftWords" list the app uses, so a changed wording in
// the resource does not break these tests.
class GiftPackTest : public OrinTest {
 protected:
  std::string giftWords(const std::string& key) {
    auto words = OrinViewController::getDataList("GiftWords");
    // An EXPECT, since an ASSERT cannot return from a function with a result: a missing list is
    // reported, and the "" below keeps the empty optional from being read.
    EXPECT_TRUE(words) << "DataList.plist has no GiftWords";
    return words ? platform::stringOf(*words, key) : "";
  }
};

// The stars stand for the fourth to the seventh character, and whatever follows the seventh is
// kept: 13800138000 gives 138, the stars and 8000, while ten digits leave 800 and seven leave
// nothing after the stars.
TEST_F(GiftPackTest, MaskedNumbers) {
  struct Case {
    const char* mobile;
    const char* shown;
  } cases[] = {
      {"13800138000", "138****8000"},
      {"1380013800", "138****800"},
      {"1380013", "138****"},
      // Fewer than seven characters: the first three (or fewer) and the stars.
      {"138001", "138****"},
      {"13", "13****"},
      {"", "****"},
  };
  for (const auto& c : cases) EXPECT_EQ(GiftPack::maskedMobile(c.mobile), c.shown) << c.mobile;
}

TEST_F(GiftPackTest, DayAndTimeTexts) {
  EXPECT_EQ(GiftPack::dayText("20240506"), "2024-05-06");
  EXPECT_EQ(GiftPack::timeText("070809"), "07:08:09");
  EXPECT_EQ(GiftPack::dayAndTimeText("20240506", "070809"), "2024-05-06 07:08:09");
  // What is no day or time shows nothing.
  EXPECT_EQ(GiftPack::dayText(""), "");
  // The input must be eight bare digits: a day that already has its dashes counts as no day.
  EXPECT_EQ(GiftPack::dayText("2024-05-06"), "");
  EXPECT_EQ(GiftPack::timeText("7:08"), "");
  // With both parts empty, the blank that joins them goes too.
  EXPECT_EQ(GiftPack::dayAndTimeText("", ""), "");
}

// "0" is a real design and shows image1.png, so zero must not be taken for a missing number.
// Empty, null and absent numbers share image9.png.
TEST_F(GiftPackTest, DesignPictureIsOneAboveTheNumberAndNineWithout) {
  struct Case {
    std::optional<Value> giftpicid;  // nothing: no member at all
    const char* picture;
  } cases[] = {
      {"3", "image4.png"}, {3, "image4.png"},       {"0", "image1.png"},
      {"", "image9.png"},  {Value(), "image9.png"}, {std::nullopt, "image9.png"},
  };
  for (const auto& c : cases) {
    Value record = {{"bagid", "GB1"}};
    // The member is added just for rows that have one, which keeps a null number apart from a
    // record without the key.
    if (c.giftpicid) record["giftpicid"] = *c.giftpicid;
    EXPECT_EQ(GiftPack::designPicture(record), c.picture) << record.dump();
  }
}

// The sent text wins even when a design is given. Otherwise the design number is the key into
// GiftWords as it stands, without the one added for the picture: giftpicid "3" reads entry "3".
// Without a number the entry is "10".
TEST_F(GiftPackTest, WishIsTheSentTextElseTheProposalOfTheDesignElseTheTenth) {
  struct Case {
    Value sendworid;
    Value giftpicid;
    std::string wish;
  } cases[] = {
      {"新年快乐", "3", "新年快乐"},
      {"", "3", giftWords("3")},
      {Value(), "3", giftWords("3")},
      {"", "", giftWords("10")},
      {Value(), Value(), giftWords("10")},
      {"", 7, giftWords("7")},
  };
  // These two guards give the rows below their meaning: if entry "3" were empty or the same as
  // entry "10", a wrong choice between them would still pass.
  ASSERT_FALSE(giftWords("3").empty());
  ASSERT_NE(giftWords("3"), giftWords("10"));
  for (const auto& c : cases) {
    Value record = {{"sendworid", c.sendworid}, {"giftpicid", c.giftpicid}};
    EXPECT_EQ(GiftPack::wishText(record), c.wish) << record.dump();
  }
}

// Statuses 2 and 3 show the open picture, whether given as text or number. The unknown status "5"
// keeps the closed picture but has no text, while "" and "x" are read like status 0.
TEST_F(GiftPackTest, PackPictureAndStateOfAReceivedPack) {
  struct Case {
    Value status;
    const char* picture;
    const char* state;
  } cases[] = {
      {"0", "giftLogo.png", "未打开"},     {"1", "giftLogo.png", "未打开"},
      {"2", "giftLogoOpen.png", "已打开"}, {"3", "giftLogoOpen.png", "已入账"},
      {2, "giftLogoOpen.png", "已打开"},   {"5", "giftLogo.png", ""},
      {"", "giftLogo.png", "未打开"},      {"x", "giftLogo.png", "未打开"},
  };
  for (const auto& c : cases) {
    Value record = {{"status", c.status}};
    EXPECT_EQ(GiftPack::packPicture(record), c.picture) << record.dump();
    EXPECT_EQ(GiftPack::receivedStateText(record), c.state) << record.dump();
  }
  // The opened record is a changed copy: the status becomes "2" and the other member is carried
  // over.
  Value before = {{"bagid", "GB1"}, {"status", "1"}};
  EXPECT_EQ(GiftPack::opened(before), (Value{{"bagid", "GB1"}, {"status", "2"}}));
  EXPECT_EQ(before["status"], "1") << "the record itself is left as it was";
}

// Pictures are looked up by name at run time, so a missing one would not stop the build; this list
// is what catches it. A name newly used by a gift screen has to be added here.
TEST_F(GiftPackTest, EveryPictureOfTheGiftScreensIsInTheBundle) {
  const char* names[] = {"image0.png",      "image1.png",        "image2.png",       "image3.png",
                         "image4.png",      "image5.png",        "image6.png",       "image7.png",
                         "image8.png",      "image9.png",        "image10.png",      "image11.png",
                         "giftLogo.png",    "giftLogoOpen.png",  "giftLogobig.png",  "giftWords.png",
                         "viewBackImage.jpeg", "textFeildBack.png", "mobile1.png",    "mobile2.png",
                         "sendMoneyButtonBack.png", "chooseGift.png", "lineStraight.png", "searchBack.png",
                         "buttonBackImage.png", "rightImage.png", "leftImage0.png",  "leftImage1.png",
                         "leftImage2.png"};
  for (const char* name : names) {
    EXPECT_TRUE(ui::Image::named(name))
        << name << " is missing or unreadable: tools/images/make_gift_images.py writes it";
  }
}

}  // namespace
