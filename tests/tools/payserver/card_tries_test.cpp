// The wrong PINs and card passwords of a card at the stand-in payment
// server, counted per card as an issuer's PIN try counter counts them, one
// count shared by the card-not-present payment, the reader payment and the
// balance enquiry: three wrong in a row lock the card for a day, whatever
// is given then; a right one before that clears the count; a payment sent
// again is answered as the first time and not counted again. A prepaid
// card's password at binding is counted alike, and a number no card has
// is answered as an issued one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/support/server_clock.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/reader_card_records.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

class CardTriesTest : public payment_fixture::PaymentTest {
 protected:
  static constexpr const char* kLockedDesc = "密码错误次数超限，该卡已暂停使用，请24小时后再试";
  static constexpr double kDay = 24 * 60 * 60;

  // A test card: its number, a reader's record of it whose PIN the phone
  // takes, and its PIN.
  struct Card {
    const char* number;
    const char* record;
    const char* pin;
  };
  // The Tavro 1 reader's swipe and the EMV audio reader's chip record.
  static constexpr Card kSwipedCard{"6222021234567890", reader_card_records::kTavroPlain, "123456"};
  static constexpr Card kChipCard{"6217001234567890", reader_card_records::kEmvChip, "123456"};

  // The ways a card's secret reaches the server: the card-not-present
  // form's text, the reader payment's PIN, the balance enquiry's PIN.
  enum class Road { Text, Reader, Balance };

  // Sends the card's secret by the road for the order, as a new payment
  // (a log number of its own) unless `logNo` is given.
  Value tryCard(Road road, const Card& card, const std::string& orderId, const std::string& secret,
                std::string logNo = {}) {
    if (logNo.empty()) logNo = nextLogNo();
    switch (road) {
      case Road::Text:
        return send({{"application", "HXNoCardPay"}, {"mobileNo", kMember},
                     {"merchantId", "0001000001"},   {"productId", "0000000000"},
                     {"orderAmt", "1000"},           {"orderId", orderId},
                     {"orderDesc", "d"},             {"transLogNo", logNo},
                     {"appUser", "orin"},
                     {"cardInfo", encryptedCardText(std::string("13800138000|张三|110101199003071234|1|") +
                                                    card.number + "|" + secret)}});
      case Road::Reader:
        return send({{"application", "TivoxCardPay"}, {"mobileNo", kMember},
                     {"cardInfo", card.record},       {"cardPassword", secret},
                     {"merchantId", "0001000001"},    {"productId", "0000000000"},
                     {"orderAmt", "1000"},            {"orderId", orderId},
                     {"transLogNo", logNo},           {"encodetype", "bankpassword"}});
      case Road::Balance:
        return send({{"application", "BankCardBalance"}, {"mobileNo", kMember},
                     {"cardInfo", card.record},          {"cardPassword", secret},
                     {"transLogNo", logNo},              {"orderId", "0000000000000000"},
                     {"encodetype", "bankpassword"}});
    }
    return Value();
  }

  // The card text encrypted under the server's card-not-present key.
  static std::string encryptedCardText(const std::string& text) {
    auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
    EXPECT_TRUE(pem) << PayServerProcess::missingPkiText();
    return server::crypto::RSAEnc::encryptString(text, pem.value_or("")).value_or("");
  }

  std::string nextLogNo() {
    char text[8];
    std::snprintf(text, sizeof text, "%06d", ++logNo_ % 1000000);
    return text;
  }

  // The member's balance, the orders, the member's prepaid cards, merged
  // account and transaction records.
  Value books() {
    return {server.control({{"get", "user"}, {"mobile", kMember}})["user"],
            server.control({{"get", "orders"}})["orders"],
            server.control({{"get", "prepaidCards"}, {"mobile", kMember}})["prepaidCards"],
            server.control({{"get", "mergedAccount"}, {"mobile", kMember}})["balance"],
            server.control({{"get", "tradeRecords"}, {"mobile", kMember}})["tradeRecords"]};
  }

  static std::string code(const Value& answer) { return platform::stringOf(answer, "respCode"); }
  static std::string desc(const Value& answer) { return platform::stringOf(answer, "respDesc"); }

  int logNo_ = 100;
};

TEST_F(CardTriesTest, ThreeWrongInARowLockTheCardOnEveryRoadForADay) {
  struct Case {
    const char* name;
    Card card;
    Road road;  // where the wrong ones come
    std::vector<Road> others;
  } cases[] = {
      {"card-not-present passwords", kSwipedCard, Road::Text, {Road::Reader, Road::Balance}},
      {"PINs typed for a reader's chip card", kChipCard, Road::Reader, {Road::Text, Road::Balance}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string orderId = registerOrder(1000);
    const Value before = books();
    for (int i = 1; i <= 10; ++i) {
      SCOPED_TRACE(i);
      const Value wrong = tryCard(c.road, c.card, orderId, "654321");
      EXPECT_EQ(code(wrong), i < 3 ? "0055" : "0038") << wrong.dump();
      EXPECT_EQ(desc(wrong), i < 3 ? "密码错误" : kLockedDesc);
    }
    const Value right = tryCard(c.road, c.card, orderId, c.card.pin);
    EXPECT_EQ(code(right), "0038") << "the right one too: " << right.dump();
    EXPECT_EQ(desc(right), kLockedDesc);
    for (Road other : c.others) {
      const Value elsewhere = tryCard(other, c.card, orderId, c.card.pin);
      EXPECT_EQ(code(elsewhere), "0038") << "one count per card: " << elsewhere.dump();
    }
    EXPECT_EQ(books(), before) << "no money moved, the order unpaid";

    server_clock::moveOn(env, server, kDay - 60);
    EXPECT_EQ(code(tryCard(c.road, c.card, orderId, c.card.pin)), "0038") << "a minute before the day is out";
    server_clock::moveOn(env, server, 60);
    const Value paid = tryCard(c.road, c.card, orderId, c.card.pin);
    EXPECT_EQ(code(paid), "0000") << "a day after the third wrong one: " << paid.dump();
    EXPECT_EQ(orderStatus(orderId), "paid");
  }
}

TEST_F(CardTriesTest, ARightOneWithinTheLimitClearsTheCount) {
  const struct {
    const char* name;
    Card card;
    Road road;
  } cases[] = {
      {"card-not-present passwords", kSwipedCard, Road::Text},
      {"PINs typed for a reader's chip card", kChipCard, Road::Reader},
      {"PINs of balance enquiries", kSwipedCard, Road::Balance},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const std::string orderId = registerOrder(1000);
      for (int i = 0; i < 2; ++i) EXPECT_EQ(code(tryCard(c.road, c.card, orderId, "654321")), "0055");
      const Value right = tryCard(c.road, c.card, orderId, c.card.pin);
      EXPECT_EQ(code(right), "0000") << right.dump();
    }
  }
}

TEST_F(CardTriesTest, APaymentSentAgainIsAnsweredAsTheFirstTimeAndNotCountedAgain) {
  for (Road road : {Road::Text, Road::Reader}) {
    const Card& card = road == Road::Text ? kSwipedCard : kChipCard;
    SCOPED_TRACE(card.number);
    const std::string orderId = registerOrder(1000);
    const std::string logNo = nextLogNo();
    const Value first = tryCard(road, card, orderId, "654321", logNo);
    ASSERT_EQ(code(first), "0055") << first.dump();
    for (int i = 0; i < 4; ++i) {
      env.advance(1);  // sent again later, signed anew
      EXPECT_EQ(tryCard(road, card, orderId, "654321", logNo), first);
    }
    EXPECT_EQ(code(tryCard(road, card, orderId, "654321")), "0055") << "the second wrong one";
    const Value right = tryCard(road, card, orderId, card.pin);
    EXPECT_EQ(code(right), "0000") << right.dump();
  }
}

TEST_F(CardTriesTest, APrepaidCardsPasswordLocksItsBindingAndANumberNoCardHasIsAnsweredAlike) {
  const Value issued = server.control({{"prepaidCard",
                                        {{"cardNo", "8800000000000002"},
                                         {"cardPassword", "123456"},
                                         {"cardType", "01"},
                                         {"cardAlias", "购物卡"},
                                         {"balance", 2000}}}});
  ASSERT_TRUE(platform::boolOf(issued, "ok")) << issued.dump();
  auto bind = [&](const std::string& cardNo, const std::string& password) {
    env.advance(1);
    return send({{"application", "UserCardBind"}, {"mobileNo", kMember}, {"cardNo", cardNo},
                 {"cardPassword", password}});
  };
  std::vector<Value> answers[2];
  const char* numbers[] = {"8800000000000002", "8800000000000003"};
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(numbers[n]);
    const Value before = books();
    for (int i = 1; i <= 25; ++i) {
      const Value wrong = bind(numbers[n], "654321");
      EXPECT_EQ(code(wrong), i < 3 ? "0005" : "0038") << i << wrong.dump();
      EXPECT_EQ(desc(wrong), i < 3 ? "预付卡卡号或密码错误" : kLockedDesc);
      answers[n].push_back(wrong);
    }
    answers[n].push_back(bind(numbers[n], "123456"));
    EXPECT_EQ(code(answers[n].back()), "0038") << "the right one too";
    EXPECT_EQ(books(), before) << "not bound, its value where it was";

    server_clock::moveOn(env, server, kDay);
    answers[n].push_back(bind(numbers[n], "123456"));
  }
  EXPECT_EQ(code(answers[0].back()), "0000") << answers[0].back().dump();
  const Value cards = server.control({{"get", "prepaidCards"}, {"mobile", kMember}})["prepaidCards"];
  ASSERT_EQ(cards.size(), 1u) << cards.dump();
  EXPECT_EQ(platform::stringOf(cards[0], "cardNo"), "8800000000000002");
  EXPECT_EQ(platform::int64Of(cards[0], "balance"), 2000);

  EXPECT_EQ(desc(answers[1].back()), "预付卡卡号或密码错误");
  answers[0].pop_back();
  answers[1].pop_back();
  EXPECT_EQ(answers[1], answers[0]) << "the answers tell no number that is issued";
}

}  // namespace
