/*
 * Reads stored-value cards from a comma-separated text or a dictionary and checks the two rules
 * that depend on the card type. Balances are amounts in fen and must keep their full size whether
 * they arrive as text or as a number.
 */
#include "server/models/model_card.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace {

using ModelCardTest = OrinTest;

TEST_F(ModelCardTest, CardWithStringNeedsExactlyFourParts) {
  // Three parts, five parts, an empty text and a lone index are all refused, so no half-filled
  // card comes out.
  for (const char* text : {"8801,01,我的卡", "8801,01,我的卡,0001,extra", "", "8801"}) {
    EXPECT_FALSE(ModelCard::cardWithString(text)) << text;
  }
  auto card = ModelCard::cardWithString("8801,01,我的卡,0001");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->cardIdx(), "8801");
  EXPECT_EQ(card->cardType(), "01");
  EXPECT_EQ(card->cardAlias(), "我的卡");
  EXPECT_EQ(card->cardTag(), "0001");
  EXPECT_EQ(card->cardNo(), "");
  EXPECT_EQ(card->balance(), 0);

  // Empty parts still count: three commas make four parts, and the last three fields are empty.
  auto empty = ModelCard::cardWithString("8802,,,");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->cardIdx(), "8802");
  EXPECT_EQ(empty->cardType(), "");
  EXPECT_EQ(empty->cardAlias(), "");
  EXPECT_EQ(empty->cardTag(), "");
}

// The two rules are independent of each other, and an unknown or empty type falls on the
// permissive side of both.
TEST_F(ModelCardTest, OnlyType99IsNotCombinableAndOnlyType05EarnsNoReward) {
  struct Case {
    const char* type;
    bool combinable;
    bool reward;
  };
  for (const Case& c : {Case{"99", false, true}, Case{"06", true, true}, Case{"05", true, false},
                        Case{"", true, true}, Case{"01", true, true}}) {
    ModelCard card;
    card.setCardType(c.type);
    EXPECT_EQ(card.isCombinableType(), c.combinable) << c.type;
    EXPECT_EQ(card.isRewardType(), c.reward) << c.type;
  }
}

// The value 2147483648 is one more than a signed 32-bit integer can hold, and 4294967296 would
// become 0 if cut to 32 bits. An empty text counts as 0.
TEST_F(ModelCardTest, BalancesAreReadWholeInSixtyFourBits) {
  struct Case {
    platform::Value balance;
    std::int64_t fen;
  };
  const Case cases[] = {
      {"12345", 12345},
      {"2147483648", 2147483648LL},  // 2^31 fen
      {"900000000000", 900000000000LL},
      {std::int64_t{4294967296}, 4294967296LL},  // 2^32 as a number
      {"-50", -50},
      {"", 0},
  };
  for (const Case& c : cases) {
    const ModelCard card = ModelCard::cardWithDictionary(
        {{"cardIdx", "7"}, {"cardNo", "6200001"}, {"cardAlias", "储值卡"}, {"balance", c.balance}});
    EXPECT_EQ(card.balance(), c.fen) << c.balance.dump();
    EXPECT_EQ(card.cardIdx(), "7");
    EXPECT_EQ(card.cardNo(), "6200001");
    EXPECT_EQ(card.cardAlias(), "储值卡");
  }
  // A missing balance gives 0, like an empty one.
  EXPECT_EQ(ModelCard::cardWithDictionary(platform::Value::object()).balance(), 0);

  ModelCard card;
  card.setBalance(3000000000LL);
  EXPECT_EQ(card.balance(), 3000000000LL);
}

}  // namespace
