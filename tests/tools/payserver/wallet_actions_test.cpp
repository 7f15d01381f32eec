// The wallet actions of the stand-in payment server: prepaid cards bound by
// number and card password, listed, enquired, unbound and merged into the
// merged account ("TivoxAcctEnquiry" with acctType "01"), orders of the two
// prepaid pay tools, and the transaction records of payments, withdrawals
// and merges page by page ("getTivoxDetailNew"), a payment's named after
// what was bought.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kBalance;
using payment_fixture::kMember;
using platform::Value;

// Drives the prepaid-card and wallet-record requests from the client's side and checks the answers
// field by field. Test state is set up through server.control(), which issues cards, adds users
// and seeds records, while the behaviour under test goes through send() as the member kMember. The
// helpers pass a card on by the pair the server expects: the cardIdx returned by issue() or read
// from cardList(), and the last four digits of the number as its tag. Requests carry amounts in
// fen, whereas transaction records show yuan with two decimals.
class WalletActionsTest : public payment_fixture::PaymentTest {
 protected:
  // Creates a card on the server and returns its cardIdx. With an owner the card is already bound
  // to that user; with the default empty owner it stays unbound until bind() is called. The card
  // password is fixed at "654321", so a bind() meant to succeed must use it.
  std::string issue(const std::string& cardNo, const std::string& type, const std::string& alias,
                    std::int64_t balance, const std::string& owner = {}) {
    Value card = {{"cardNo", cardNo},
                  {"cardPassword", "654321"},
                  {"cardType", type},
                  {"cardAlias", alias},
                  {"balance", balance}};
    Value issued = server.control({{"prepaidCard", card}, {"mobile", owner}});
    EXPECT_TRUE(platform::boolOf(issued, "ok")) << issued.dump();
    return platform::stringOf(issued, "cardIdx");
  }
  // The records of the card list but the merged account's, which always
  // comes last.
  std::vector<std::string> cardList() {
    // The answer packs the list into one string: records are separated by "|" and the fields of a
    // record by ",", in the order cardIdx, type, alias, tag.
    Value answer = send({{"application", "GetUserCardList"}, {"mobileNo", kMember}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    std::vector<std::string> records =
        platform::text::split(platform::stringOf(answer, "cardList"), "|");
    // records.back() on an empty vector is undefined, and a fatal ASSERT cannot be used in a
    // function that returns a value, hence the recorded failure and early return.
    if (records.empty()) {
      ADD_FAILURE() << "no merged account";
      return records;
    }
    const std::vector<std::string> account = platform::text::split(records.back(), ",");
    EXPECT_EQ(account.size(), 4u) << records.back();
    // EXPECT_EQ above does not stop the function, so the size is tested again before fields 1 to 3
    // are indexed. Field 0, the account's own index, is left out of the comparison.
    if (account.size() == 4) {
      EXPECT_EQ(account[1] + "," + account[2] + "," + account[3], "06,合并账户,0000");
    }
    // Dropping the merged account lets the tests treat an empty result as "no prepaid card bound".
    records.pop_back();
    return records;
  }
  Value bind(const std::string& cardNo, const std::string& password) {
    return send({{"application", "UserCardBind"},
                 {"mobileNo", kMember},
                 {"cardNo", cardNo},
                 {"cardPassword", password}});
  }
  // Sends an action on one card. The server must be given both the index and the matching tag; a
  // right index with a wrong tag is answered as if the card did not exist.
  Value onCard(const std::string& action, const std::string& cardIdx, const std::string& cardTag,
               const Value& extra = Value::object()) {
    Value params = {
        {"application", action}, {"mobileNo", kMember}, {"cardIdx", cardIdx}, {"cardTag", cardTag}};
    // The extra fields are written last, so one with the same key as a standard field replaces it.
    for (const auto& [key, value] : extra.items()) params[key] = value;
    return send(params);
  }
  // The password here is the member's login password, not the card password that bind() takes.
  Value merge(const std::string& cardIdx, const std::string& cardTag, const std::string& password) {
    return onCard("UserCardMerger", cardIdx, cardTag,
                  {{"password", password}, {"encodetype", "userpassword"}});
  }
  // The balance in fen of the merged account, which can be enquired before anything was merged
  // into it and then holds 0.
  std::int64_t mergedBalance() {
    Value answer =
        send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", kMember}, {"acctType", "01"}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    return platform::int64Of(answer, "availableAmt");
  }
  // The offset is a page number counted from 0, not a row number: with ten rows a page, offset 1
  // starts at the eleventh newest record.
  Value records(int page) {
    return send({{"application", "getTivoxDetailNew"},
                 {"mobileNo", kMember},
                 {"offset", std::to_string(page)}});
  }
};

TEST_F(WalletActionsTest, ACardIsBoundByItsNumberAndPasswordListedEnquiredAndUnbound) {
  issue("8800111122223333", "01", "礼品卡", 5000);
  // The card exists on the server but has no owner yet, so it must not show up in the member's
  // list.
  EXPECT_TRUE(cardList().empty());
  // A wrong password for an existing card and an unknown number get the same text, so the answer
  // does not tell which of the two was wrong.
  EXPECT_EQ(platform::stringOf(bind("8800111122223333", "111111"), "respDesc"),
            "预付卡卡号或密码错误");
  EXPECT_EQ(platform::stringOf(bind("8800999999999999", "654321"), "respDesc"),
            "预付卡卡号或密码错误");
  Value bound = bind("8800111122223333", "654321");
  ASSERT_EQ(platform::stringOf(bound, "respCode"), "0000") << bound.dump();
  // Binding is not repeatable: the same member with the right password is refused while the card
  // is bound.
  EXPECT_EQ(platform::stringOf(bind("8800111122223333", "654321"), "respDesc"), "该预付卡已绑定");

  const std::vector<std::string> cards = cardList();
  ASSERT_EQ(cards.size(), 1u);
  const std::vector<std::string> record = platform::text::split(cards[0], ",");
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[1], "01");
  EXPECT_EQ(record[2], "礼品卡");
  EXPECT_EQ(record[3], "3333");
  Value balance = onCard("UserCardBalanceEnquiry", record[0], "3333");
  ASSERT_EQ(platform::stringOf(balance, "respCode"), "0000") << balance.dump();
  EXPECT_EQ(platform::stringOf(balance, "balance"), "5000");
  EXPECT_EQ(platform::stringOf(balance, "cardNo"), "8800111122223333");
  EXPECT_EQ(platform::stringOf(balance, "cardAlias"), "礼品卡");
  // The index is right and just the tag differs from "3333", which shows that the tag is checked
  // too.
  EXPECT_EQ(platform::stringOf(onCard("UserCardBalanceEnquiry", record[0], "0000"), "respDesc"),
            "预付卡不存在");

  Value unbound = onCard("UserCardUnBind", record[0], "3333");
  ASSERT_EQ(platform::stringOf(unbound, "respCode"), "0000") << unbound.dump();
  EXPECT_TRUE(cardList().empty());
  // Unbinding releases the card rather than using it up: the same number and password bind it
  // again.
  EXPECT_EQ(platform::stringOf(bind("8800111122223333", "654321"), "respCode"), "0000")
      << "bound again";
}

TEST_F(WalletActionsTest, ACardOfAnotherUserIsNeitherBoundNorReached) {
  // The second user has to exist before a card is issued in his name.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"user", {{"mobileNo", "13700137000"}, {"password", "x12345"}}}}), "ok"));
  // The index comes from issue(), since the member's own list would not show this card.
  const std::string theirs = issue("8800444455556666", "01", "礼品卡", 100, "13700137000");
  // Number and password are both correct, so the refusal can come from the ownership alone.
  EXPECT_EQ(platform::stringOf(bind("8800444455556666", "654321"), "respDesc"),
            "该预付卡已被其他用户绑定");
  for (const char* action : {"UserCardBalanceEnquiry", "UserCardUnBind"})
    EXPECT_EQ(platform::stringOf(onCard(action, theirs, "6666"), "respDesc"), "预付卡不存在")
        << action;
  // With the correct login password the refusal is about the card, and it reads the same as for a
  // card that does not exist.
  EXPECT_EQ(platform::stringOf(merge(theirs, "6666", payment_fixture::kPassword), "respDesc"),
            "预付卡不存在");
}

TEST_F(WalletActionsTest, MergingMovesTheBalanceIntoTheMergedAccount) {
  EXPECT_EQ(mergedBalance(), 0);
  const std::string first = issue("8800000011112222", "01", "礼品卡", 5000, kMember);
  const std::string second = issue("8800000033334444", "05", "话费卡", 1250, kMember);
  // Type "99" marks a card that may be held but not merged; its 900 fen must stay out of the sum
  // below.
  const std::string blocked = issue("8800000055556666", "99", "专用卡", 900, kMember);

  // The refused attempts come before the good ones on the same card, so the total checked later
  // also shows that they moved nothing.
  EXPECT_EQ(platform::stringOf(merge(first, "2222", "wrong1"), "respDesc"), "登录密码错误");
  EXPECT_EQ(platform::stringOf(merge(first, "2222", ""), "respDesc"), "登录密码错误");
  EXPECT_EQ(platform::stringOf(merge(blocked, "6666", payment_fixture::kPassword), "respDesc"),
            "该预付卡不能合并");
  ASSERT_EQ(platform::stringOf(merge(first, "2222", payment_fixture::kPassword), "respCode"),
            "0000");
  ASSERT_EQ(platform::stringOf(merge(second, "4444", payment_fixture::kPassword), "respCode"),
            "0000");
  // 5000 + 1250 = 6250 fen; the 900 of the blocked card are not in it.
  EXPECT_EQ(mergedBalance(), 6250);
  EXPECT_EQ(
      platform::int64Of(
          send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", kMember}, {"acctType", "00"}}),
          "availableAmt"),
      kBalance)
      << "the wallet stays as it was";

  // Merged cards leave the list, and the one that was refused keeps its full record.
  EXPECT_EQ(cardList(), (std::vector<std::string>{blocked + ",99,专用卡,6666"}));
}

TEST_F(WalletActionsTest, OrdersOfAPrepaidCardNeedOne) {
  // Everything but the pay tool is fixed. The amount of 5000000000 fen is above 4294967295, the
  // largest unsigned 32-bit value, so a narrower integer on the way would change it.
  auto order = [this](const std::string& payTool) {
    return send({{"application", "RequestOrder"},
                 {"merchantId", "0001000001"},
                 {"mobileNo", kMember},
                 {"productId", "0000000000"},
                 {"orderAmt", "5000000000"},
                 {"orderDesc", "d"},
                 {"orderRemark", ""},
                 {"payTool", payTool}});
  };
  EXPECT_EQ(platform::stringOf(order("04"), "respDesc"), "没有可用的预付卡");
  // The card holds 5000 fen, far less than the order asks for: registering an order needs a card
  // to exist, not one that covers the amount.
  issue("8800000011112222", "01", "礼品卡", 5000, kMember);
  for (const char* tool : {"03", "04"}) {
    Value answer = order(tool);
    ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << tool << answer.dump();
    EXPECT_EQ(platform::stringOf(answer, "orderAmt"), "5000000000") << "amounts beyond 32 bits";
  }
  // Two orders, not three: the one refused for want of a card was not kept. They come oldest
  // first, the reverse of the transaction records.
  Value orders = server.control({{"get", "orders"}})["orders"];
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(platform::stringOf(orders[0], "payTool"), "03");
  EXPECT_EQ(platform::stringOf(orders[1], "payTool"), "04");
}

TEST_F(WalletActionsTest, PaymentsAndMergesBecomeRecordsNewestFirst) {
  std::string orderId = registerOrder(1234);
  // The code is requested for the template "TivoxAcctPay", the action it is to confirm, and is
  // then read back through the control channel in place of the text message.
  Value sent =
      send({{"application", "GetMobileMac"}, {"mobileNo", kMember}, {"appType", "TivoxAcctPay"}});
  ASSERT_EQ(platform::stringOf(sent, "respCode"), "0000");
  const std::string mac = platform::stringOf(server.control({{"mobileMac", kMember}}), "code");
  Value paid = send({{"application", "TivoxAcctPay"},
                     {"mobileNo", kMember},
                     {"password", payment_fixture::kPassword},
                     {"mobileMac", mac},
                     {"merchantId", "0001000001"},
                     {"productId", "0000000000"},
                     {"orderAmt", "1234"},
                     {"orderId", orderId},
                     {"acctType", "00"},
                     {"encodetype", "userpassword"}});
  ASSERT_EQ(platform::stringOf(paid, "respCode"), "0000") << paid.dump();
  // The merge follows the payment, which is why it is row 0 of the page and the payment row 1.
  const std::string card = issue("8800000011112222", "01", "礼品卡", 5000, kMember);
  ASSERT_EQ(platform::stringOf(merge(card, "2222", payment_fixture::kPassword), "respCode"),
            "0000");

  Value page = records(0);
  ASSERT_EQ(platform::stringOf(page, "respCode"), "0000") << page.dump();
  EXPECT_EQ(platform::stringOf(page, "code"), "0000");
  EXPECT_EQ(platform::stringOf(page, "isLast"), "1");
  ASSERT_EQ(page["resultBean"].size(), 2u);
  const Value& merged = page["resultBean"][0];
  EXPECT_EQ(platform::stringOf(merged, "transName"), "预付卡合并");
  // The tag gives the direction: "0" for money coming in, "1" for money paid out.
  EXPECT_EQ(platform::stringOf(merged, "payTag"), "0");
  EXPECT_EQ(platform::stringOf(merged, "amount"), "50.00");
  // This is the balance of the merged account after 5000 fen came in, not the wallet's, which the
  // payment's record shows.
  EXPECT_EQ(platform::stringOf(merged, "balance"), "50.00");
  const Value& payment = page["resultBean"][1];
  EXPECT_EQ(platform::stringOf(payment, "transName"), "手机充值");
  EXPECT_EQ(platform::stringOf(payment, "payTag"), "1");
  EXPECT_EQ(platform::stringOf(payment, "amount"), "12.34");
  EXPECT_EQ(platform::stringOf(payment, "bizAmount"), "12.34");
  EXPECT_EQ(platform::stringOf(payment, "fee"), "0.00");
  // 500.00 - 12.34 = 487.66, so this expectation depends on kBalance being 50000 fen and must
  // change with it.
  EXPECT_EQ(platform::stringOf(payment, "balance"), "487.66");
  EXPECT_EQ(platform::stringOf(payment, "payType"), "账户余额");
  EXPECT_EQ(platform::stringOf(payment, "account2"), orderId);
  // Date and time depend on the clock, so just their lengths are checked: eight and six
  // characters.
  EXPECT_EQ(platform::stringOf(payment, "localDate").size(), 8u);
  EXPECT_EQ(platform::stringOf(payment, "localTime").size(), 6u);
}

TEST_F(WalletActionsTest, APaymentsRecordNamesWhatWasBought) {
  // Ticket orders must exist first, because the table below passes their ORDERID as orderDesc.
  // Their AMOUNT is in yuan and has to agree with the fen there: "573.50" is 57350 and "1120.00"
  // is 112000.
  const std::string train = platform::stringOf(
      server.control(
          {{"trainOrder", {{"BOOK_DATE", "2024-05-06"}, {"AMOUNT", "573.50"}, {"STATE", "新订单"}}},
           {"mobile", kMember}}),
      "ORDERID");
  const std::string flight = platform::stringOf(
      server.control(
          {{"flightOrder", {{"AMOUNT", "1120.00"}, {"STATE", "待支付"}}}, {"mobile", kMember}}),
      "ORDERID");
  ASSERT_FALSE(train.empty());
  ASSERT_FALSE(flight.empty());
  const std::string payee = "13900139000";
  // A gift pack is for a member.
  ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", payee}}}}), "ok"));
  // Each row is one payment and the transName its record must get. The merchant alone does not
  // settle the name: under "0002000002" the productId separates 商品支付 and 大额收款 from the rest, and
  // with product "0000000000" a remark equal to the payee's number gives 手机号付款, another remark
  // 当面付款.
  const struct {
    const char* merchantId;
    const char* productId;
    std::string orderDesc;
    std::string orderRemark;
    std::int64_t fen;
    const char* name;
  } payments[] = {
      {"0001000001", "0000000000", kMember, kMember, 5000, "手机充值"},
      {"0003000001", "0000000000", "10001", "10", 1000, "Q币充值"},
      {"0003000002", "0000000000", "zhang", "100101", 1500, "游戏充值"},
      {"0006000001", "0000000000", kMember, "", 2000, "积分充值"},
      {"0001000002", "0000000000", "pay@example.com", "张三", 3000, "支付宝充值"},
      {"0002000001", "0000000000", "6225880112345678", "张三", 10000, "信用卡还款"},
      {"0002000003", "0000000001", "6222020200112233445", "李四", 20000, "转账汇款"},
      {"0007000002", "0000000000", "6222020200112233445", "李四", 20000, "ATM转账"},
      {"0002000002", "0000000002", payee, "商品支付", 2990, "商品支付"},
      {"0002000002", "0000000000", payee, "备注", 1200, "当面付款"},
      {"0002000002", "0000000000", payee, payee, 1200, "手机号付款"},
      {"0002000002", "0000000003", kMember, "01", 50000, "大额收款"},
      {"0002000007", "0000000005", payee, "备注", 520, "免费送礼包"},
      {"0007000001", "0000000000", "JD0050", "JD", 5000, "京东E卡50元"},
      {"0004000004", "0000000000", train, kMember, 57350, "火车票订单"},
      {"0001000005", "0000000000", flight, kMember, 112000, "机票支付"},
      {"0004000005", "0000000000", "T9", "M", 1500, "消费"},
  };
  // Each payment takes the next number, "000101" for the first row, which stays six digits long as
  // the prefix is fixed and the counter has three.
  int logNo = 100;
  for (const auto& p : payments) {
    SCOPED_TRACE(p.name);
    Value order = send({{"application", "RequestOrder"},
                        {"merchantId", p.merchantId},
                        {"mobileNo", kMember},
                        {"productId", p.productId},
                        {"orderAmt", std::to_string(p.fen)},
                        {"orderDesc", p.orderDesc},
                        {"orderRemark", p.orderRemark},
                        {"payTool", "01"}});
    ASSERT_EQ(platform::stringOf(order, "respCode"), "0000") << order.dump();
    // Paid from a bank card, so the wallet balance does not limit the rows; the flight alone costs
    // more than the wallet holds. Merchant, product and amount repeat those of the order just
    // registered.
    Value paid = send({{"application", "TivoxCardPay"},
                       {"mobileNo", kMember},
                       {"cardInfo", test_card_data::kUnknownCard},
                       {"cardPassword", "123456"},
                       {"merchantId", p.merchantId},
                       {"productId", p.productId},
                       {"orderAmt", std::to_string(p.fen)},
                       {"orderId", platform::stringOf(order, "orderId")},
                       {"transLogNo", "000" + std::to_string(++logNo)},
                       {"encodetype", "bankpassword"}});
    ASSERT_EQ(platform::stringOf(paid, "respCode"), "0000") << paid.dump();
    // Copied by value on purpose: records(0) returns a temporary, and a reference to a row inside
    // it would dangle after this statement.
    const Value newest = records(0)["resultBean"][0];
    EXPECT_EQ(platform::stringOf(newest, "transName"), p.name) << newest.dump();
    // Ties the row to this order, so that an earlier payment's record cannot pass for the new one.
    EXPECT_EQ(platform::stringOf(newest, "account2"), platform::stringOf(order, "orderId"));
  }
}

TEST_F(WalletActionsTest, RecordsComeTenAPageUntilTheLast) {
  Value seeded = Value::array();
  // Seeded oldest first, r0 to r20, so r20 is the newest and must head page 0.
  for (int i = 0; i < 21; ++i) seeded.push_back({{"transName", "r" + std::to_string(i)}});
  ASSERT_TRUE(
      platform::boolOf(server.control({{"tradeRecords", seeded}, {"mobile", kMember}}), "ok"));
  // With 21 records, page p starts at r(20 - 10p): r20, r10, r0. Page 2 holds the single row left
  // over, and page 3, past the end, is empty yet still reported as the last.
  struct Case {
    int page;
    std::size_t rows;
    const char* first;
    const char* isLast;
  } cases[] = {{0, 10, "r20", "0"}, {1, 10, "r10", "0"}, {2, 1, "r0", "1"}, {3, 0, "", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Value page = records(c.page);
    ASSERT_EQ(platform::stringOf(page, "code"), "0000") << page.dump();
    ASSERT_EQ(page["resultBean"].size(), c.rows);
    // An empty page has no row 0 to look at.
    if (c.rows) {
      EXPECT_EQ(platform::stringOf(page["resultBean"][0], "transName"), c.first);
    }
    EXPECT_EQ(platform::stringOf(page, "isLast"), c.isLast);
  }
  Value bad = send({{"application", "getTivoxDetailNew"}, {"mobileNo", kMember}, {"offset", "x"}});
  // A bad page number is reported in the inner "code" while respCode still says "0000", so a
  // caller that reads respCode alone would miss it.
  EXPECT_EQ(platform::stringOf(bad, "respCode"), "0000");
  EXPECT_EQ(platform::stringOf(bad, "code"), "1001");
  EXPECT_EQ(platform::stringOf(bad, "value"), "页码错误");
}

TEST_F(WalletActionsTest, CardsThatTheListCannotCarryAreNotIssued) {
  // Each card breaks one rule: a number of five digits, type "06" which the list uses for the
  // merged account, an alias whose comma would split its record into five fields, and an empty
  // password.
  for (const Value& card :
       {Value{{"cardNo", "88001"}, {"cardPassword", "1"}, {"cardType", "01"}, {"cardAlias", "a"}},
        Value{{"cardNo", "8800000011112222"},
              {"cardPassword", "1"},
              {"cardType", "06"},
              {"cardAlias", "a"}},
        Value{{"cardNo", "8800000011112222"},
              {"cardPassword", "1"},
              {"cardType", "01"},
              {"cardAlias", "a,b"}},
        Value{{"cardNo", "8800000011112222"},
              {"cardPassword", ""},
              {"cardType", "01"},
              {"cardAlias", "a"}}}) {
    Value refused = server.control({{"prepaidCard", card}});
    EXPECT_FALSE(platform::boolOf(refused, "ok")) << card.dump();
  }
  // The number already used in refused attempts is accepted now, so those attempts did not reserve
  // it.
  issue("8800000011112222", "01", "礼品卡", 1);
  // A different password and alias do not make it another card: the number alone decides.
  EXPECT_FALSE(platform::boolOf(server.control({{"prepaidCard",
                                                 {{"cardNo", "8800000011112222"},
                                                  {"cardPassword", "1"},
                                                  {"cardType", "01"},
                                                  {"cardAlias", "a"}}}}),
                                "ok"))
      << "one number, one card";
}

}  // namespace
