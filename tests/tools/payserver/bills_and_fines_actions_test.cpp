// The traffic fines and utility bills of the stand-in payment server: the
// cities and their rules, a car's unpaid violations, the fine order with
// the fine and the late fee, the fine paid only by its own amount, the
// billing companies per bill type and the paid bills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// The tests' car, found only while the other fields agree with the plate: a test changes one field
// through `query` and sees how the answer differs.
const Value kCarFields = {{"cityId", "310100"}, {"carNumber", "沪A12345"}, {"carCode", "123456"},
                          {"carDriveNumber", "654321"}, {"carOwner", "演示用户"}};

// The helpers ask the server as the client does, while `server.control` sets up or reads its
// records directly. The violations live in the server, so a fine paid in the middle of a test
// changes what the next `query` gives.
class BillsAndFinesActionsTest : public payment_fixture::PaymentTest {
 protected:
  // Lays `changes` over the car's own fields, so a key given there replaces the value in
  // `kCarFields`. Only the inner `resultBean` is returned, where this family of answers puts
  // RESULT and ERROR_MSG.
  Value query(const Value& changes = Value::object()) {
    Value params = kCarFields;
    params["application"] = "TrafficSeaFiOrder";
    for (const auto& [key, value] : changes.items()) params[key] = value;
    return send(params)["resultBean"];
  }
  Value fineOrder(const std::string& code) {
    Value params = kCarFields;
    params["application"] = "TrafficInsertOrder";
    // The request names the violation by `secondaryUniqueCode`, though the records themselves
    // carry the same code as `secondaryUnicode`; the two spellings are not interchangeable.
    params["secondaryUniqueCode"] = code;
    return send(params)["resultBean"];
  }
  // Keeps the order of the server's list, so comparing the result with a vector checks the order
  // as well as the codes.
  static std::vector<std::string> codes(const Value& bean) {
    std::vector<std::string> out;
    for (const auto& v : bean["recordList"]) out.push_back(platform::stringOf(v, "secondaryUnicode"));
    return out;
  }
  // Pays an order of the merchant from the balance; the server answers `respCode`.
  void payFromBalance(const std::string& merchantId, std::int64_t fen, const std::string& desc,
                      const std::string& remark, const std::string& respCode = "0000") {
    const Value order = send({{"application", "RequestOrder"}, {"merchantId", merchantId}, {"mobileNo", kMember},
                              {"productId", "0000000000"}, {"orderAmt", std::to_string(fen)},
                              {"orderDesc", desc}, {"orderRemark", remark}, {"payTool", ""}});
    // A failed ASSERT leaves only this helper, not the test that called it, and needs the helper
    // to return void.
    ASSERT_EQ(platform::stringOf(order, "respCode"), "0000") << order.dump();
    // The code must be asked for before the control channel can read it back for this member.
    send({{"application", "GetMobileMac"}, {"mobileNo", kMember}, {"appType", "TivoxAcctPay"}});
    const std::string code = platform::stringOf(server.control({{"mobileMac", kMember}}), "code");
    // Repeats the merchant, product and amount of the order just made; `orderId` ties the two
    // requests together.
    const Value paid = send({{"application", "TivoxAcctPay"}, {"mobileNo", kMember},
                             {"password", payment_fixture::kPassword}, {"mobileMac", code},
                             {"merchantId", merchantId}, {"productId", "0000000000"},
                             {"orderAmt", std::to_string(fen)}, {"orderId", platform::stringOf(order, "orderId")},
                             {"acctType", "00"}, {"encodetype", "userpassword"}});
    ASSERT_EQ(platform::stringOf(paid, "respCode"), respCode) << paid.dump();
  }
};

TEST_F(BillsAndFinesActionsTest, TheCitiesAreTheServersOwnUntilOthersAreGiven) {
  Value cities = send({{"application", "TrafficSeachCity"}})["resultBean"];
  EXPECT_EQ(cities["RESULT"], "0000");
  EXPECT_EQ(cities["ruleList"].size(), 6u);
  EXPECT_EQ(cities["ruleList"][1]["carNumberPrefix"], "沪");
  // The given list replaces the built-in one and is not added to it: the six cities become one,
  // not seven.
  ASSERT_TRUE(platform::boolOf(server.control({{"trafficCities", Value::array({{{"cityID", "1"}}})}}), "ok"));
  EXPECT_EQ(send({{"application", "TrafficSeachCity"}})["resultBean"]["ruleList"].size(), 1u);
}

TEST_F(BillsAndFinesActionsTest, ACarsViolationsAreFoundByAllItsData) {
  EXPECT_EQ(codes(query()), (std::vector<std::string>{"SH202404180001", "SH202403020002"}));
  // One wrong field among matching ones is refused as a mismatch, while an unknown city has a
  // message of its own.
  EXPECT_EQ(query({{"carOwner", "李四"}})["ERROR_MSG"], "车辆信息与车牌号不符，请核对后再查");
  EXPECT_EQ(query({{"cityId", "999999"}})["ERROR_MSG"], "暂不支持该城市的违章查询");
  // A plate with no violations is a success with an empty list, not an error, even though the
  // other fields belong to the first car.
  const Value clean = query({{"carNumber", "沪A99999"}});
  EXPECT_EQ(clean["RESULT"], "0000");
  EXPECT_TRUE(clean["recordList"].empty());
}

TEST_F(BillsAndFinesActionsTest, AFineOrderSumsTheFineAndTheLateFee) {
  const Value order = fineOrder("SH202403020002");
  ASSERT_EQ(order["RESULT"], "0000") << order.dump();
  // A whole sum is written without decimals, unlike the "200.50" below.
  EXPECT_EQ(order["orderInfo"]["orderAmt"], "200");
  // Adds a violation for the same car, so that `fineOrder` finds it: 150.50 and a late fee of 50
  // make 200.50, which shows that the fraction survives the sum.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"violation", {{"cityId", "310100"}, {"carNumber", "沪A12345"}, {"carCode", "123456"},
                                     {"carDriveNumber", "654321"}, {"carOwner", "演示用户"}, {"fineAmt", "150.50"},
                                     {"latefine", "50"}, {"secondaryUnicode", "X1"}}}}),
      "ok"));
  EXPECT_EQ(fineOrder("X1")["orderInfo"]["orderAmt"], "200.50");
  EXPECT_EQ(fineOrder("NOPE")["ERROR_MSG"], "违章记录不存在或已缴纳");
  // The two accepted orders are kept; the refused "NOPE" leaves none.
  EXPECT_EQ(server.control({{"get", "fineOrders"}, {"mobile", kMember}})["fineOrders"].size(), 2u);
}

TEST_F(BillsAndFinesActionsTest, OnlyThePaymentOfTheFinesOwnAmountPaysIt) {
  // The fine order's id travels as the description of the payment order, which is how the payment
  // finds its fine.
  const std::string orderId = platform::stringOf(fineOrder("SH202404180001")["orderInfo"], "orderId");
  // One fen short of the 20000 due. The helper still expects the order itself to be accepted, so
  // the refusal 0013 comes at the payment step.
  payFromBalance("0010000001", 19999, orderId, "交罚缴费", "0013");
  EXPECT_EQ(codes(query()).size(), 2u) << "a payment of another amount is refused";
  // The refused payment must not have taken money either.
  EXPECT_EQ(balance(), payment_fixture::kBalance);
  payFromBalance("0010000001", 20000, orderId, "交罚缴费");
  EXPECT_EQ(codes(query()), std::vector<std::string>{"SH202403020002"});
  EXPECT_EQ(fineOrder("SH202404180001")["ERROR_MSG"], "违章记录不存在或已缴纳");
  // The control list still holds the paid violation, marked "1", whereas `query` leaves it out.
  const Value violations = server.control({{"get", "violations"}})["violations"];
  for (const auto& v : violations) {
    EXPECT_EQ(v["paid"], v["secondaryUnicode"] == "SH202404180001" ? "1" : "0");
  }
}

TEST_F(BillsAndFinesActionsTest, TheCompaniesOfABillType) {
  const Value electricity = send({{"application", "ChargeOrganizationCode"}, {"bill_type", "04"}});
  EXPECT_EQ(electricity["result"]["resultCode"], "0000");
  ASSERT_EQ(electricity["resultBean"].size(), 2u);
  EXPECT_EQ(electricity["resultBean"][0]["cmoney"], "12-19");
  // An unknown bill type answers 0001 with an empty list. Here the code stands under `result` and
  // `resultBean` is the list itself, unlike the traffic answers.
  const Value none = send({{"application", "ChargeOrganizationCode"}, {"bill_type", "99"}});
  EXPECT_EQ(none["result"]["resultCode"], "0001");
  EXPECT_TRUE(none["resultBean"].empty());
}

TEST_F(BillsAndFinesActionsTest, APaidBillIsKeptByItsCode) {
  // The remark is split at the bars: its first part comes back as `payType` 04, the third as
  // `company` 310401 and the fifth as `period` 202505. The bill's code stands both in the
  // description and in the fourth part.
  payFromBalance("0004000000", 20580, "310401777777000205802505", "04|3|310401|310401777777000205802505|202505|");
  const Value bills = server.control({{"get", "paidBills"}, {"mobile", kMember}})["paidBills"];
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(bills[0]["code"], "310401777777000205802505");
  EXPECT_EQ(bills[0]["payType"], "04");
  EXPECT_EQ(bills[0]["company"], "310401");
  EXPECT_EQ(bills[0]["period"], "202505");
  // The amount is kept as a number in fen, while the fields around it are text.
  EXPECT_EQ(bills[0]["amount"], 20580);
  EXPECT_EQ(bills[0]["paid"], "1");
}

}  // namespace
