// The current order and its registration with "RequestOrder", over HTTPS to
// the stand-in payment server.
#include "server/models/model_qk_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"
#include "tests/server/models/model_request_fixture.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// Every test here works on the one shared order, so what a test leaves in it is what its next
// request starts from. Requests go out over HTTPS, and their callbacks run only while env runs the
// loop, so a test looks at outcomes after env.runUntilIdle().
class ModelQKOrderTest : public ModelRequestTest {
 protected:
  struct Outcome {
    bool success;
    std::string message;
    std::string code;  // the answer's respCode, as the callback finds it
  };
  // One entry per callback run, in the order they ran, so its size shows both a missing call and a
  // second one.
  std::vector<Outcome> outcomes;
  // The lambda reads the response code from the shared order while the callback is running, so a
  // recorded code also proves that the answer was stored before the callback was called. It holds
  // this, so it must not outlive the test.
  ModelQKOrder::OrderCallback record() {
    return [this](bool ok, const std::string& m) {
      outcomes.push_back({ok, m, ModelQKOrder::shareModelOrder()->orderRespCode()});
    };
  }

  // What a top-up service fills before the hand-off.
  static std::shared_ptr<ModelQKOrder> fillTopUp(std::int64_t fen) {
    // This is the same object that requestOrder reads, not a copy. The order number and the real
    // amount are not written here, so they keep whatever an earlier step left, and a cleared order
    // stays marked as cleared.
    auto order = ModelQKOrder::shareModelOrder();
    order->setMerchantId("0001000001");
    order->setProductId("0000000000");
    order->setMerchantName("手机充值");
    order->setMobileNo(kMobile);
    order->setOrderAmount(fen);
    order->setOrderDesc("13912345678");
    order->setOrderRemark("备注");
    order->setPayTypeDics({{"0000000", "刷卡支付"}, {"0000001", "账户支付"}});
    order->setOrderType(1);
    return order;
  }

  // Puts the answer under the application name that belongs to RequestOrder. An answer under
  // another name is not taken for the order's, which is why OddAnswers writes that envelope by
  // hand.
  static std::string raw(const std::string& inner) {
    return R"(<RLPay application="RequestOrder.Rsp">)" + inner + "</RLPay>";
  }
};

TEST_F(ModelQKOrderTest, SendsEveryOrderFieldAndStoresTheAnswer) {
  auto order = fillTopUp(5000);
  order->setRealAmount(1);  // the answer's figure wins
  ModelQKOrder::requestOrder(record());
  // The indicator is already up before the loop has run once, so it is started inside requestOrder
  // itself and not when the transfer begins.
  EXPECT_EQ(shell, (std::vector<std::string>{"start:加载中，请稍后..."}));
  env.runUntilIdle();

  Value entry = serverLog().back();
  EXPECT_EQ(entry["action"], "RequestOrder");
  std::vector<std::string> keys;
  for (const auto& [k, v] : entry["fields"].items()) keys.push_back(k);
  // Comparing whole vectors fixes the order of the fields as well as their presence. The date,
  // time and log number change from run to run, so only their names are checked.
  EXPECT_EQ(keys, (std::vector<std::string>{"merchantId", "mobileNo", "productId", "orderAmt",
                                            "orderDesc", "orderRemark", "payTool", "transDate",
                                            "transTime", "transLogNo"}));
  Value fields = entry["fields"];
  EXPECT_EQ(fields["merchantId"], "0001000001");
  EXPECT_EQ(fields["mobileNo"], kMobile);
  EXPECT_EQ(fields["productId"], "0000000000");
  // The amount travels as the plain decimal text of the fen value, with no conversion to yuan:
  // 5000 goes out as "5000".
  EXPECT_EQ(fields["orderAmt"], "5000");
  EXPECT_EQ(fields["orderDesc"], "13912345678");
  EXPECT_EQ(fields["orderRemark"], "备注");
  EXPECT_EQ(fields["payTool"], "01");

  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].success);
  EXPECT_EQ(outcomes[0].message, "订单请求成功！");
  // The order number is made by the server, so the expected value is read from the server's own
  // list instead of being written here.
  Value stored = server.control({{"get", "orders"}})["orders"].back();
  EXPECT_EQ(order->orderId(), stored["orderId"]);
  EXPECT_EQ(order->orderAmount(), 5000);
  // The order held 1 before the request, so 5000 can only have come from the answer.
  EXPECT_EQ(order->realAmount(), 5000);
  // Storing the answer writes an order number, and that ends the cleared state.
  EXPECT_FALSE(order->hasClear());
  EXPECT_FALSE(order->orderRequest()) << "the callback is dropped after its one call";
  EXPECT_EQ(shell.back(), "stop");
}

// 3000000000 is above 2147483647, the largest signed 32-bit value; cut to 32 bits it would turn
// into -1294967296. Each stage is checked in turn: the text sent, the number the server stored and
// the two amounts read back from the answer.
TEST_F(ModelQKOrderTest, AmountBeyond32BitsRoundTrips) {
  auto order = fillTopUp(3000000000LL);
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  EXPECT_EQ(serverLog().back()["fields"]["orderAmt"], "3000000000");
  EXPECT_EQ(server.control({{"get", "orders"}})["orders"].back()["orderAmt"], 3000000000LL);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].success);
  EXPECT_EQ(order->orderAmount(), 3000000000LL);
  EXPECT_EQ(order->realAmount(), 3000000000LL);
}

TEST_F(ModelQKOrderTest, MissingValuesAreSentAsEmptyTexts) {
  auto order = fillTopUp(100);
  order->setOrderDesc("");
  order->setOrderRemark("");
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  Value fields = serverLog().back()["fields"];
  EXPECT_EQ(fields["orderDesc"], "");
  EXPECT_EQ(fields["orderRemark"], "");
  // payTool comes after the two empty fields in the request, so a field list that ended at the
  // first empty value would lose it.
  EXPECT_EQ(fields["payTool"], "01") << "the fields after an empty one go too";
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].success);

  // Signed out: the mobile number goes empty, and the server refuses.
  ModelUserInfo::ClearUserInfoDic();
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  // fillTopUp put kMobile on the order and nothing here takes it off, yet the field is empty once
  // the session is cleared. The number sent follows the session, not the order.
  EXPECT_EQ(serverLog().back()["fields"]["mobileNo"], "");
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[1].success);
}

// An answer that cannot be used gives one fixed text, while a readable refusal passes on the
// server's own description. In both cases the callback runs once and is then dropped, and the
// order number stays as it was.
TEST_F(ModelQKOrderTest, FailedAnswersCallBackWithTheirText) {
  struct Case {
    const char* name;
    // With a count of 1 the fault is used up by this case's request, so the next case meets a
    // normally working server.
    Value control;        // a fault for the next request, or null
    const char* product;  // the order's product code
    const char* message;
  };
  const Case cases[] = {
      {"HTTP error", {{"fault", "http500"}, {"count", 1}}, "0000000000", "请求失败，请重试！"},
      {"not XML", {{"fault", "malformedXml"}, {"count", 1}}, "0000000000", "请求失败，请重试！"},
      {"refused field", nullptr, "00000", "产品号错误"},
      {"refused by a raw answer",
       {{"fault", "raw"},
        {"count", 1},
        {"body", raw("<respCode>0031</respCode><respDesc>商户暂停服务</respDesc>")}},
       "0000000000",
       "商户暂停服务"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    auto order = fillTopUp(100);
    order->setProductId(c.product);
    // A marker value: if a failed answer wrote an order number, even an empty one, the check after
    // the request would see it change.
    order->setOrderId("before");
    // The refused field needs no fault, because the server itself turns down the product code
    // "00000".
    if (!c.control.is_null()) server.control(c.control);
    ModelQKOrder::requestOrder(record());
    env.runUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].message, c.message);
    EXPECT_EQ(order->orderId(), "before");
    EXPECT_FALSE(order->orderRequest());
  }
}

TEST_F(ModelQKOrderTest, ExpiredSessionIsARefusal) {
  // Only the server's token changes. The client still signs in with kToken, as if the same user
  // had since signed in on another device.
  putUser({{"token", "another-device"}});
  fillTopUp(100);
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].success);
  EXPECT_EQ(outcomes[0].message, "登录已失效，请重新登录");
  EXPECT_EQ(outcomes[0].code, "0002") << "the callback can tell the session is over";

  // With the server's token put back, the session the client has held all along is valid again, so
  // the second request succeeds without a new sign-in.
  putUser({{"token", kToken}});
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[1].success);
  EXPECT_EQ(outcomes[1].code, "0000");
}

TEST_F(ModelQKOrderTest, SwitchedOffOrderSendsNothingAndCallsNothing) {
  // The key is the action, then the product and merchant that fillTopUp sets, so it matches this
  // order exactly. Status "1" switches the request off.
  platform::UserDefaults::standard()->setObject(
      "TradeControlData", Value{{"RequestOrder.Req_0000000000_0001000001",
                                 {{"status", "1"}, {"reason", "充值维护中"}}}});
  auto order = fillTopUp(100);
  auto earlier = record();
  // Placed by hand before the request, to show that a request stopped by the switch returns before
  // it replaces the stored callback.
  order->setOrderRequest(earlier);
  ModelQKOrder::requestOrder([](bool, const std::string&) { FAIL() << "must not run"; });
  env.runUntilIdle();
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(shell.empty()) << "no indicator either";
  EXPECT_TRUE(serverLog().empty());
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "充值维护中");
  ASSERT_TRUE(order->orderRequest()) << "the earlier callback stays";
  // Calling it adds one entry to outcomes, which proves that the stored callback is the earlier
  // recorder and not the one passed to the stopped request.
  order->orderRequest()(true, "x");
  EXPECT_EQ(outcomes.size(), 1u);

  // Another merchant's switch does not touch this order.
  outcomes.clear();
  // The key now ends in 0001000002, which the table does not hold, so the request goes out and its
  // callback runs.
  order->setMerchantId("0001000002");
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(ModelQKOrderTest, OddAnswers) {
  auto order = fillTopUp(100);
  ModelQKOrder::clearOrder();
  fillTopUp(100);
  // Filling the order again does not end the cleared state, since no order number is written. The
  // mark is therefore still set when the answer comes.
  ASSERT_TRUE(order->hasClear());

  // Success without an order number: empty, and no longer cleared.
  server.control({{"fault", "raw"},
                  {"count", 1},
                  {"body", raw("<respCode>0000</respCode><respDesc>成功</respDesc>"
                               "<orderAmt>100</orderAmt><realAmt>90</realAmt>")}});
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].success);
  EXPECT_EQ(order->orderId(), "");
  EXPECT_FALSE(order->hasClear());
  // The answer gives 100 and 90 in separate fields, so 90 shows that the real amount is read from
  // realAmt and not copied from the order amount.
  EXPECT_EQ(order->realAmount(), 90);

  // An answer for another action leaves order and callback alone.
  outcomes.clear();
  order->setOrderId("kept");
  server.control({{"fault", "raw"},
                  {"count", 1},
                  {"body", R"(<RLPay application="TivoxAcctEnquiry.Rsp"><respCode>0000</respCode>)"
                           R"(<orderId>other</orderId></RLPay>)"}});
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(order->orderId(), "kept");
  // The callback stays registered, because an answer under another application name is not treated
  // as this order's success or failure.
  EXPECT_TRUE(order->orderRequest());
}

// The order has room for a single callback. Both calls are made before the loop runs, so the
// second replaces the first before an answer can arrive; the first answer to arrive then uses up
// the stored callback.
TEST_F(ModelQKOrderTest, SecondRegistrationTakesOverTheCallback) {
  fillTopUp(100);
  std::vector<Outcome> first;
  ModelQKOrder::requestOrder([&](bool ok, const std::string& m) { first.push_back({ok, m, {}}); });
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  EXPECT_TRUE(first.empty());
  ASSERT_EQ(outcomes.size(), 1u) << "the later answer finds no callback and is ignored";
  EXPECT_TRUE(outcomes[0].success);
  // Replacing the callback does not withdraw the first request: the server has registered two
  // orders although only one outcome was reported.
  EXPECT_EQ(server.control({{"get", "orders"}})["orders"].size(), 2u);
}

// A transfer that gets no answer differs from an HTTP 500. The indicator is hidden, but the
// callback is neither called nor dropped, so a caller waiting on it hears nothing.
TEST_F(ModelQKOrderTest, LostTransferKeepsTheCallback) {
  fillTopUp(100);
  server.stop();
  ModelQKOrder::requestOrder(record());
  env.runUntilIdle();
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(shell, (std::vector<std::string>{"start:加载中，请稍后...", "stop"}));
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->orderRequest());
}

TEST_F(ModelQKOrderTest, ClearOrderEmptiesAllButThePayTypes) {
  auto order = fillTopUp(700);
  auto screen = std::make_shared<ui::ViewController>();
  // The only strong reference is moved into the order, so this weak pointer tells whether the
  // order still keeps the screen alive.
  std::weak_ptr<ui::ViewController> weakScreen = screen;
  order->setViewController(std::move(screen));
  order->setNeedHandsign(true);
  order->setRealAmount(650);
  order->setOrderId("2024050600000001");
  // The setters share one signature, so member pointers can be looped over. A new text field of
  // the order belongs here and in the getter list below, or clearing it goes unchecked.
  for (auto setter :
       {&ModelQKOrder::setTransLogo, &ModelQKOrder::setCardid, &ModelQKOrder::setCardnum,
        &ModelQKOrder::setC2corderid, &ModelQKOrder::setCardPayType, &ModelQKOrder::setBlesstype,
        &ModelQKOrder::setSendWord, &ModelQKOrder::setFeeCode}) {
    (order.get()->*setter)("x");
  }
  auto callback = record();
  order->setOrderRequest(callback);
  EXPECT_FALSE(weakScreen.expired()) << "the order keeps its screen";

  ModelQKOrder::clearOrder();
  EXPECT_TRUE(order->hasClear());
  EXPECT_TRUE(weakScreen.expired());
  EXPECT_EQ(order->orderType(), 0u);
  EXPECT_EQ(order->realAmount(), 0);
  EXPECT_EQ(order->orderAmount(), 0);
  EXPECT_FALSE(order->needHandsign());
  for (auto getter :
       {&ModelQKOrder::merchantName, &ModelQKOrder::merchantId, &ModelQKOrder::productId,
        &ModelQKOrder::mobileNo, &ModelQKOrder::orderId, &ModelQKOrder::transLogo,
        &ModelQKOrder::orderDesc, &ModelQKOrder::orderRemark, &ModelQKOrder::cardid,
        &ModelQKOrder::cardnum, &ModelQKOrder::c2corderid, &ModelQKOrder::cardPayType,
        &ModelQKOrder::blesstype, &ModelQKOrder::sendWord, &ModelQKOrder::feeCode}) {
    EXPECT_EQ((order.get()->*getter)(), "");
  }
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  // The callback survives clearing too, besides the pay types that the test's name mentions.
  EXPECT_TRUE(order->orderRequest());

  // Writing an order number, even an empty one, ends the cleared state.
  order->setOrderId("");
  EXPECT_FALSE(order->hasClear());
}

// Each time a screen hands the order over it takes a number it never gave
// before, the same screen's second hand-off too; no screen, no number.
class ModelQKOrderHandOffTest : public OrinTest {};

TEST_F(ModelQKOrderHandOffTest, EachHandOffByAScreenTakesANewNumber) {
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->handOffNumber(), 0u) << "a new order";
  auto page = std::make_shared<ui::ViewController>();
  auto other = std::make_shared<ui::ViewController>();
  std::vector<std::uint64_t> numbers;
  // The same screen twice in a row, then another, then the first again: a number tied to the
  // screen's identity, or changed only when the screen changes, would repeat here.
  for (const auto& screen : {page, page, other, page}) {
    order->setViewController(screen);
    numbers.push_back(order->handOffNumber());
    EXPECT_NE(numbers.back(), 0u);
    EXPECT_EQ(order->viewController(), screen);
    // Other fields of the order leave the number as it is.
    order->setOrderDesc("A1");
    order->setOrderAmount(50);
    EXPECT_EQ(order->handOffNumber(), numbers.back());
  }
  ModelQKOrder::clearOrder();
  EXPECT_EQ(order->handOffNumber(), 0u) << "cleared";
  order->setViewController(page);
  numbers.push_back(order->handOffNumber());
  order->setViewController(nullptr);
  EXPECT_EQ(order->handOffNumber(), 0u) << "no screen";
  order->setViewController(page);
  numbers.push_back(order->handOffNumber());
  // Six numbers are collected, four in the loop and two after the clear. A set drops duplicates,
  // so equal sizes mean that clearing the order or removing its screen did not restart the count.
  EXPECT_EQ(std::set<std::uint64_t>(numbers.begin(), numbers.end()).size(), numbers.size())
      << "never given twice";
}

// Reads the shared order from three threads while the main thread fills, answers and clears it, so
// each getter has to be able to run beside a setter.
TEST_F(ModelQKOrderTest, ReaderThreadsReadWhileTheMainThreadWrites) {
  auto order = fillTopUp(100);
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        std::string id = order->orderId();
        std::string logo = order->transLogo();
        std::int64_t real = order->realAmount();
        std::uint64_t type = order->orderType();
        // The number is either empty after a clear or the server's 16 characters. Any other length
        // would be a half-written text. A failed ASSERT here ends only this reader's function, not
        // the test.
        ASSERT_TRUE(id.empty() || id.size() == 16u) << id;
        (void)logo, (void)real, (void)type;
      }
    });
  }
  for (int round = 0; round < 5; ++round) {
    fillTopUp(100 + round);
    order->setTransLogo("00000" + std::to_string(round));
    ModelQKOrder::requestOrder(record());
    env.runUntilIdle();
    // Clearing in each round makes the order number swing between empty and full, which gives the
    // readers a change to collide with.
    ModelQKOrder::clearOrder();
  }
  // Must come before the joins, since the readers loop until they see it.
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(outcomes.size(), 5u);
}

}  // namespace
