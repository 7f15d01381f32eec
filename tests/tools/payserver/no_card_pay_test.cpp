// The card-not-present payments of the stand-in payment server: the bank's
// two steps to its web page ("NoCardPay", "NoCardNC0002") and the form's
// encrypted card text ("HXNoCardPay"), whose password a test debit card's
// bank checks.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// Each test first registers an order with the fixture's registerOrder, then sends requests built
// here. Both ways to pay carry the same order fields: the bank's first step sends them as they
// are, and payByForm adds the card text to them.
class NoCardPayTest : public payment_fixture::PaymentTest {
 protected:
  // The amount is in fen and travels as decimal text, so 1999 is sent as "1999". The description
  // "d" comes back as "desc=d" in the page address the second bank step returns.
  Value orderFields(const std::string& action, const std::string& orderId, std::int64_t fen) {
    return {{"application", action},
            {"mobileNo", kMember},
            {"merchantId", "0001000001"},
            {"productId", "0000000000"},
            {"orderAmt", std::to_string(fen)},
            {"orderId", orderId},
            {"orderDesc", "d"}};
  }

  // The card text encrypted under the server's card-not-present key.
  static std::string encrypted(const std::string& cardText) {
    // A missing key file fails the test with a hint but does not stop it, because gtest's ASSERT
    // macros cannot be used in a function that returns a value. A failed encryption likewise
    // becomes empty text.
    auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
    EXPECT_TRUE(pem) << PayServerProcess::missingPkiText();
    return server::crypto::RSAEnc::encryptString(cardText, pem.value_or("")).value_or("");
  }

  // Sends cardInfo untouched, so a test can also pass plain or empty text in place of encrypted
  // text.
  Value payByForm(const std::string& orderId, std::int64_t fen, const std::string& cardInfo) {
    Value params = orderFields("HXNoCardPay", orderId, fen);
    params["cardInfo"] = cardInfo;
    params["appUser"] = "orin";
    return send(params);
  }
};

TEST_F(NoCardPayTest, TheBankStepsLeadToThePageOfTheOrder) {
  std::string orderId = registerOrder(1999);
  Value first = send(orderFields("NoCardPay", orderId, 1999));
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  EXPECT_EQ(platform::stringOf(first, "application"), "NoCardPay");
  EXPECT_EQ(platform::stringOf(first, "RESULT"), "0000");
  // The identifier from the first step is the only link to the second, which names no order
  // itself. Without it the rest of the test means nothing, hence the ASSERT.
  std::string bankId = platform::stringOf(first, "id");
  ASSERT_FALSE(bankId.empty());

  Value second = send({{"application", "NoCardNC0002"}, {"bankId", bankId}});
  ASSERT_EQ(platform::stringOf(second, "respCode"), "0000") << second.dump();
  // The second step nests the bank's result in resultBean, while the first puts RESULT beside
  // respCode.
  EXPECT_EQ(platform::stringOf(second["resultBean"], "RESULT"), "0000");
  EXPECT_EQ(platform::stringOf(second["resultBean"], "url"),
            "https://pay.bank.example/nocard?orderId=" + orderId + "&desc=d");

  // Another bank host; an unknown identifier.
  ASSERT_TRUE(platform::boolOf(server.control({{"remotePay", {{"bankHost", "bank.test"}}}}), "ok"));
  // The same identifier is sent again: it outlives its first use, and the page address follows the
  // host set now, not the one in force when the identifier was given out.
  Value moved = send({{"application", "NoCardNC0002"}, {"bankId", bankId}});
  EXPECT_TRUE(platform::text::hasPrefix(platform::stringOf(moved["resultBean"], "url"),
                                        "https://bank.test/nocard?orderId="))
      << moved.dump();
  Value unknown = send({{"application", "NoCardNC0002"}, {"bankId", "NC2099010100000999"}});
  EXPECT_EQ(platform::stringOf(unknown, "respCode"), "0011") << unknown.dump();
  EXPECT_EQ(orderStatus(orderId), "created") << "the page has not paid yet";
}

TEST_F(NoCardPayTest, TheSwitchMakesABankStepRefuse) {
  struct Case {
    const char* step;
    bool firstAccepted;
  } cases[] = {{"NoCardPay", false}, {"NoCardNC0002", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Naming a step replaces the one named before: in the second round "NoCardPay" is accepted
    // again and only "NoCardNC0002" refuses.
    ASSERT_TRUE(platform::boolOf(server.control({{"remotePay", {{"bankRefuses", c.step}}}}), "ok"));
    std::string orderId = registerOrder(500);
    Value first = send(orderFields("NoCardPay", orderId, 500));
    // A refusal by the bank is not a failed request: respCode stays "0000" and only RESULT turns
    // to "0001".
    EXPECT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
    EXPECT_EQ(platform::stringOf(first, "RESULT"), c.firstAccepted ? "0000" : "0001");
    if (c.firstAccepted) {
      Value second =
          send({{"application", "NoCardNC0002"}, {"bankId", platform::stringOf(first, "id")}});
      EXPECT_EQ(platform::stringOf(second["resultBean"], "RESULT"), "0001") << second.dump();
      EXPECT_FALSE(platform::stringOf(second["resultBean"], "RESULT_MSG").empty());
      EXPECT_FALSE(platform::has(second["resultBean"], "url"));
    } else {
      // A refused first step gives a message but no identifier, so there is nothing to start a
      // second step with.
      EXPECT_FALSE(platform::stringOf(first, "RESULT_MSG").empty());
      EXPECT_FALSE(platform::has(first, "id"));
    }
  }
  // An action that is not one of the two bank steps is turned down by the switch itself.
  Value wrong = server.control({{"remotePay", {{"bankRefuses", "TivoxCardPay"}}}});
  EXPECT_FALSE(platform::boolOf(wrong, "ok")) << wrong.dump();
}

TEST_F(NoCardPayTest, TheFormsCardTextPaysTheOrder) {
  // Set before the first payment, since the loop compares the whole card text in the log with what
  // was sent.
  server.control({{"keepSecrets", true}});
  // The fourth field picks the kind and so the shape: "1" is a debit card with six fields, ending
  // in the password; "2" is a credit card with seven, ending in "123" and the expiry "1226".
  struct Case {
    const char* text;
    const char* kind;
  } cases[] = {
      {"13800138000|张三|110101199003071234|1|6222021234567890|123456", "debit"},
      {"13800138000|张三|11010119900307123X|2|6222021234567890|123|1226", "credit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string orderId = registerOrder(800);
    Value answer = payByForm(orderId, 800, encrypted(c.text));
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    EXPECT_EQ(platform::stringOf(answer, "application"), "HXNoCardPay");
    Value secret = lastLog()["secrets"]["cardInfo"];
    EXPECT_EQ(secret["text"], c.text) << secret.dump();
    EXPECT_EQ(secret["kind"], c.kind);
    EXPECT_EQ(orderStatus(orderId), "paid");
  }
  EXPECT_EQ(balance(), payment_fixture::kBalance) << "a card payment leaves the wallet alone";
}

TEST_F(NoCardPayTest, ATestDebitCardsPasswordIsCheckedAsItsPin) {
  // The password belongs to the card: 123456 is right for 6222021234567890 but wrong for
  // 6222029876543210, which takes 888888. A debit number the server has no password for pays with
  // any, and a credit text carries none to compare, even with a number that has one.
  struct Case {
    const char* text;
    const char* respCode;
    const char* password;  // how the log says it compared
  } cases[] = {
      {"13800138000|张三|110101199003071234|1|6222021234567890|654321", "0055", "wrong"},
      {"13800138000|张三|110101199003071234|1|6222021234567890|123456", "0000", "right"},
      {"13800138000|张三|110101199003071234|1|6222029876543210|123456", "0055", "wrong"},
      {"13800138000|张三|110101199003071234|1|6222029876543210|888888", "0000", "right"},
      {"13800138000|张三|110101199003071234|1|6225880000000000|654321", "0000", "unchecked"},
      {"13800138000|张三|110101199003071234|2|6222029876543210|123|1226", "0000", "unchecked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new order each round, since one paid in an earlier round could not show "created" after a
    // refusal.
    std::string orderId = registerOrder(800);
    Value answer = payByForm(orderId, 800, encrypted(c.text));
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    // Wrapped in std::string because comparing two const char* would compare addresses, not text.
    if (std::string(c.respCode) == "0055") {
      EXPECT_EQ(platform::stringOf(answer, "respDesc"), "密码错误");
    }
    EXPECT_EQ(lastLog()["secrets"]["cardInfo"]["password"], c.password);
    EXPECT_EQ(orderStatus(orderId), std::string(c.respCode) == "0000" ? "paid" : "created");
  }
  EXPECT_EQ(balance(), payment_fixture::kBalance);
}

TEST_F(NoCardPayTest, UnreadableCardTextsAreRefused) {
  // cardInfo owns its text because encrypted returns a temporary that a const char* would outlive.
  struct Case {
    const char* name;
    std::string cardInfo;
    // "0014" answers text that decrypts but has the wrong fields, such as a credit card with six;
    // "0095" answers what does not decrypt at all, even if its fields are well formed.
    const char* respCode;
  } cases[] = {
      {"debit card without password",
       encrypted("13800138000|张三|110101199003071234|1|6222021234567890"), "0014"},
      {"credit card with a password",
       encrypted("13800138000|张三|110101199003071234|2|6222021234567890|123456"), "0014"},
      {"credit card without expiry",
       encrypted("13800138000|张三|110101199003071234|2|6222021234567890|123|"), "0014"},
      {"card number with letters",
       encrypted("13800138000|张三|110101199003071234|1|6222a21234567890|123456"), "0014"},
      {"plain text", "13800138000|张三|110101199003071234|1|6222021234567890|123456", "0095"},
      {"nothing", "", "0095"},
  };
  // One order serves all the rounds, because a refusal must leave it "created" for the next.
  std::string orderId = registerOrder(300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value answer = payByForm(orderId, 300, c.cardInfo);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    EXPECT_FALSE(platform::stringOf(answer, "respDesc").empty());
    EXPECT_EQ(orderStatus(orderId), "created");
  }
}

}  // namespace
