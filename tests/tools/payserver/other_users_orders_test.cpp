// Another user's order, to every action that takes the number of an order
// to pay or to look up, is a number no order has: whatever merchant,
// product and amount the request names and whatever the order's state, the
// answer is word for word the one a missing order gets, and nothing is paid.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

constexpr const char* kOrderOwner = "13700137000";
constexpr std::int64_t kOrderOwnerBalance = 7000;
constexpr const char* kNumberOfNoOrder = "2099010100000999";
const std::string kUploadedSignaturePng = std::string("\x89PNG\r\n\x1a\n", 8) + "signature";

// What a request names besides the order's number.
struct NamedInRequest {
  const char* merchantId;
  const char* productId;
  std::int64_t fen;
};

class OtherUsersOrdersTest : public payment_fixture::PaymentTest {
 protected:
  // The other member registers an order of the top-up merchant and, when
  // `paid`, pays it by card; then the member is signed in again.
  std::string othersOrder(bool paid) {
    signIn({{"mobileNo", kOrderOwner},
            {"password", payment_fixture::kPassword},
            {"balance", kOrderOwnerBalance}});
    Value registered = send({{"application", "RequestOrder"},
                             {"merchantId", "0001000001"},
                             {"mobileNo", kOrderOwner},
                             {"productId", "0000000000"},
                             {"orderAmt", "2500"},
                             {"orderDesc", kOrderOwner},
                             {"orderRemark", ""},
                             {"payTool", ""}});
    const std::string orderId = platform::stringOf(registered, "orderId");
    EXPECT_FALSE(orderId.empty()) << registered.dump();
    if (paid) {
      Value pay = send({{"application", "TivoxCardPay"},
                        {"mobileNo", kOrderOwner},
                        {"cardInfo", test_card_data::kUnknownCard},
                        {"cardPassword", "123456"},
                        {"merchantId", "0001000001"},
                        {"productId", "0000000000"},
                        {"orderAmt", "2500"},
                        {"orderId", orderId},
                        {"transLogNo", "000900"},
                        {"encodetype", "bankpassword"}});
      EXPECT_EQ(platform::stringOf(pay, "respCode"), "0000") << pay.dump();
    }
    signIn({{"mobileNo", kMember}});
    return orderId;
  }

  // The member's request of `action` for the order, naming `named`; each
  // a request of its own (its own moment and transaction log number).
  Value ask(const std::string& action, const std::string& orderId, const NamedInRequest& named) {
    env.advance(1);
    const std::string merchant = named.merchantId;
    const std::string product = named.productId;
    const std::string amount = std::to_string(named.fen);
    const std::string logNo = std::to_string(100000 + ++requests_);
    Value order = {{"mobileNo", kMember}, {"merchantId", merchant}, {"productId", product},
                   {"orderAmt", amount},  {"orderId", orderId},     {"orderDesc", kMember}};
    auto with = [&](Value more) {
      for (const auto& [k, v] : more.items()) order[k] = v;
      order["application"] = action;
      return send(order);
    };
    if (action == "TivoxCardPay")
      return with({{"cardInfo", test_card_data::kUnknownCard},
                   {"cardPassword", "123456"},
                   {"transLogNo", logNo},
                   {"encodetype", "bankpassword"}});
    if (action == "TivoxAcctPay")
      return with({{"password", payment_fixture::kPassword},
                   {"mobileMac", "123456"},
                   {"acctType", "00"},
                   {"transLogNo", logNo},
                   {"encodetype", "userpassword"}});
    if (action == "HXNoCardPay")
      return with({{"cardInfo", "AAAA"}, {"appUser", "orin"}, {"transLogNo", logNo}});
    if (action == "NoCardPay") return with(Value::object());
    if (action == "TivoxAlipay1" || action == "TivoxAlipay2")
      return with({{"TRADE_CODE", action == "TivoxAlipay2" ? "HL0002" : "HL0001"},
                   {"price", std::to_string(named.fen / 100)},
                   {"dynamicId", "123456789012345678"}});
    if (action == "UserSignatureUpload")
      return with({{"signPicAscii", platform::bytes::hexEncode(kUploadedSignaturePng, true)},
                   {"picSign", platform::bytes::md5Hex(kUploadedSignaturePng, true)}});
    if (action == "EnquiryOrder")
      return send({{"application", action}, {"mobileNo", kMember}, {"orderId", orderId}});
    if (action == "NoCardNC0002")
      return send({{"application", action}, {"bankId", "NC" + orderId}});
    return send({{"application", action}, {"outTradeNo", orderId}});  // HomeLifeHL0005 and 0007
  }

  // The refusal's code: the answer's, or that of the JSON `result` of an
  // enquiry.
  static std::string codeOf(const Value& answer) {
    if (platform::has(answer, "result")) return platform::stringOf(answer["result"], "resultCode");
    return platform::stringOf(answer, "respCode");
  }

  int requests_ = 0;
};

TEST_F(OtherUsersOrdersTest, AreAnsweredAsOrdersThatDoNotExist) {
  const std::string open = othersOrder(false);
  const std::string paid = othersOrder(true);
  const NamedInRequest asRegistered = {"0001000001", "0000000000", 2500};
  const NamedInRequest otherMerchant = {"0002000007", "0000000005", 2500};
  const NamedInRequest otherAmount = {"0001000001", "0000000000", 100};
  const struct {
    const char* name;
    const std::string& orderId;
    NamedInRequest named;
  } orders[] = {
      {"open, as registered", open, asRegistered},
      {"open, under another merchant", open, otherMerchant},
      {"open, of another amount", open, otherAmount},
      {"paid, as registered", paid, asRegistered},
      {"paid, under another merchant", paid, otherMerchant},
  };
  for (const char* action : {"TivoxCardPay", "TivoxAcctPay", "HXNoCardPay", "NoCardPay",
                             "TivoxAlipay1", "TivoxAlipay2", "UserSignatureUpload", "EnquiryOrder",
                             "NoCardNC0002", "HomeLifeHL0005", "HomeLifeHL0007"}) {
    for (const auto& o : orders) {
      SCOPED_TRACE(std::string(action) + ": " + o.name);
      const Value missing = ask(action, kNumberOfNoOrder, o.named);
      const Value theirs = ask(action, o.orderId, o.named);
      EXPECT_EQ(codeOf(theirs), "0011") << theirs.dump();
      EXPECT_EQ(theirs, missing);
    }
  }

  // Nothing was paid, signed, pre-ordered or recorded for the member.
  EXPECT_EQ(orderStatus(open), "created");
  EXPECT_EQ(balance(), payment_fixture::kBalance);
  EXPECT_EQ(platform::int64Of(server.control({{"get", "user"}, {"mobile", kOrderOwner}})["user"],
                              "balance"),
            kOrderOwnerBalance);
  EXPECT_TRUE(server.control({{"get", "signature"}, {"orderId", open}})["signature"].is_null());
  EXPECT_TRUE(server.control({{"get", "alipayTrades"}})["trades"].empty());
  // The one paid order is the one its owner paid.
  EXPECT_EQ(platform::stringOf(server.control({{"order", paid}})["order"], "payTransLogNo"),
            "000900");
}

}  // namespace
