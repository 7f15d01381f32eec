// The wrong PINs and card passwords of a card at the stand-in payment
// server, counted as an issuer counts them, per channel: the PINs keyed at
// the cardholder's reader (the reader payment and the balance enquiry)
// count per card, and three wrong in a row lock the card for a day on
// every road, card-not-present among them; the card-not-present passwords
// count per card and holder's elements as the request states them, and
// three wrong in a row lock out whoever states those elements, never the
// card at the reader, so that a stranger who knows the member's card
// number cannot stop the member's card. A right one before the lock
// clears its count; a payment sent again is answered as the first time
// and not counted again. A prepaid card's password at binding is counted
// alike, and a number no card has is answered as an issued one.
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

  // Someone who pays: his account, and the name and identity number his
  // card-not-present texts state.
  struct Payer {
    const char* mobileNo;
    const char* name;
    const char* identityNumber;
  };
  static constexpr Payer kMemberPayer{kMember, "张三", "110101199003071234"};
  // A stranger with an account of his own, who knows the member's card
  // number and nothing else of the card.
  static constexpr Payer kStranger{"13900139000", "李四", "110101198507154321"};

  // Sends the card's secret by the road for the order, as a new payment
  // (a log number of its own) unless `logNo` is given.
  Value tryCard(Road road, const Card& card, const std::string& orderId, const std::string& secret,
                std::string logNo = {}) {
    return tryCardAs(kMemberPayer, road, card, orderId, secret, std::move(logNo));
  }
  Value tryCardAs(const Payer& payer, Road road, const Card& card, const std::string& orderId,
                  const std::string& secret, std::string logNo = {}) {
    if (logNo.empty()) logNo = nextLogNo();
    const std::string mobileNo = payer.mobileNo;
    switch (road) {
      case Road::Text:
        return send({{"application", "HXNoCardPay"}, {"mobileNo", mobileNo},
                     {"merchantId", "0001000001"},   {"productId", "0000000000"},
                     {"orderAmt", "1000"},           {"orderId", orderId},
                     {"orderDesc", "d"},             {"transLogNo", logNo},
                     {"appUser", "orin"},
                     {"cardInfo", encryptedCardText(mobileNo + "|" + payer.name + "|" + payer.identityNumber +
                                                    "|1|" + card.number + "|" + secret)}});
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

TEST_F(CardTriesTest, ThreeWrongInARowLockTheirChannelForADay) {
  struct Case {
    const char* name;
    Card card;
    Road road;                 // where the wrong ones come
    std::vector<Road> locked;  // the other roads the lock stops
    std::vector<Road> open;    // the roads that still take the right secret
  } cases[] = {
      {"PINs typed for a reader's chip card", kChipCard, Road::Reader, {Road::Text, Road::Balance}, {}},
      {"PINs of balance enquiries", kSwipedCard, Road::Balance, {Road::Text, Road::Reader}, {}},
      {"the member's card-not-present passwords", kSwipedCard, Road::Text, {}, {Road::Reader, Road::Balance}},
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
    for (Road other : c.locked) {
      const Value elsewhere = tryCard(other, c.card, orderId, c.card.pin);
      EXPECT_EQ(code(elsewhere), "0038") << "a card locked at the reader is locked everywhere: "
                                         << elsewhere.dump();
    }
    EXPECT_EQ(books(), before) << "no money moved, the order unpaid";
    for (Road other : c.open) {
      const Value elsewhere = tryCard(other, c.card, registerOrder(1000), c.card.pin);
      EXPECT_EQ(code(elsewhere), "0000") << "another channel's count: " << elsewhere.dump();
    }
    EXPECT_EQ(code(tryCard(c.road, c.card, orderId, c.card.pin)), "0038")
        << "a right one elsewhere does not clear the lock";

    server_clock::moveOn(env, server, kDay - 60);
    EXPECT_EQ(code(tryCard(c.road, c.card, orderId, c.card.pin)), "0038") << "a minute before the day is out";
    server_clock::moveOn(env, server, 60);
    const Value paid = tryCard(c.road, c.card, orderId, c.card.pin);
    EXPECT_EQ(code(paid), "0000") << "a day after the third wrong one: " << paid.dump();
    if (c.road != Road::Balance) {
      EXPECT_EQ(orderStatus(orderId), "paid");
    }
  }
}

TEST_F(CardTriesTest, AStrangerWithTheMembersCardNumberLocksOutHimselfNotTheMembersCard) {
  signIn({{"mobileNo", kStranger.mobileNo}, {"password", "xyz789"}, {"realName", kStranger.name},
          {"certPid", kStranger.identityNumber}, {"balance", 1000}});
  auto strangersOrder = [&] {
    const Value answer = send({{"application", "RequestOrder"}, {"merchantId", "0001000001"},
                               {"mobileNo", kStranger.mobileNo}, {"productId", "0000000000"},
                               {"orderAmt", "1000"}, {"orderDesc", "d"}, {"orderRemark", ""},
                               {"payTool", ""}});
    EXPECT_EQ(code(answer), "0000") << answer.dump();
    return platform::stringOf(answer, "orderId");
  };
  const std::string his = strangersOrder();
  for (int i = 1; i <= 3; ++i) {
    const Value wrong = tryCardAs(kStranger, Road::Text, kSwipedCard, his, "65432" + std::to_string(i));
    EXPECT_EQ(code(wrong), i < 3 ? "0055" : "0038") << i << wrong.dump();
  }
  struct Try {
    const char* name;
    Payer payer;
    Road road;
    const char* respCode;
  } tries[] = {
      {"the stranger's next try, with the right password", kStranger, Road::Text, "0038"},
      {"the member's reader payment", kMemberPayer, Road::Reader, "0000"},
      {"the member's balance enquiry", kMemberPayer, Road::Balance, "0000"},
      {"the member's own card-not-present payment", kMemberPayer, Road::Text, "0000"},
      {"the stranger again, after the member's payments", kStranger, Road::Text, "0038"},
  };
  for (const auto& t : tries) {
    SCOPED_TRACE(t.name);
    const bool stranger = std::string(t.payer.mobileNo) == kStranger.mobileNo;
    signIn({{"mobileNo", t.payer.mobileNo}});
    const std::string orderId = stranger ? strangersOrder() : registerOrder(1000);
    const Value answer = tryCardAs(t.payer, t.road, kSwipedCard, orderId, kSwipedCard.pin);
    EXPECT_EQ(code(answer), t.respCode) << answer.dump();
    if (t.road != Road::Balance) {
      EXPECT_EQ(orderStatus(orderId), std::string(t.respCode) == "0000" ? "paid" : "created");
    }
  }
  signIn({{"mobileNo", kStranger.mobileNo}});
  server_clock::moveOn(env, server, kDay);
  const std::string later = strangersOrder();
  EXPECT_EQ(code(tryCardAs(kStranger, Road::Text, kSwipedCard, later, kSwipedCard.pin)), "0000")
      << "his lock lasts a day";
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
