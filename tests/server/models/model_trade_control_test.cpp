/*
 * Checks the table of switches, kept in the user defaults under "TradeControlData", that can stop
 * a request before it is sent. A key made of action, product and merchant picks an entry;
 * skipByRequest reads that entry and, when its status is 1, returns true and puts up an alert with
 * the entry's reason. The tests fill the table either straight through UserDefaults or through
 * setModelTradeControlData, so both ways have to meet in the same default. An alert raised from
 * another thread shows only after env has run the loop.
 */
#include "server/models/model_trade_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

constexpr const char* kOrderKey = "RequestOrder.Req_0000000000_0001000001";

class ModelTradeControlTest : public OrinTest {
 protected:
  // Null means that no alert is visible, so the tests also use it to prove that a check stayed
  // silent.
  static std::shared_ptr<ui::AlertView> topAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }
};

TEST_F(ModelTradeControlTest, KeyIsActionProductAndMerchant) {
  EXPECT_EQ(ModelTradeControl::keyFor("UserLogin", "1111111111", "1111111111"),
            "UserLogin.Req_1111111111_1111111111");
  EXPECT_EQ(ModelTradeControl::keyFor("TivoxCash", "0000000001", "0009000001"),
            "TivoxCash.Req_0000000001_0009000001");
}

TEST_F(ModelTradeControlTest, SwitchesDecideByStatusAlone) {
  struct Case {
    const char* name;
    std::optional<Value> table;  // nothing: no user default at all
    bool skip;
    const char* message;  // of the alert when skipped
  };
  // Only a status of 1, as text or as a number, stops the request. A missing or misshapen table or
  // entry lets it through, and a missing reason leaves the alert's message empty without changing
  // the decision.
  const Case cases[] = {
      {"no table", std::nullopt, false, nullptr},
      {"status 1 with a reason",
       Value{{kOrderKey, {{"status", "1"}, {"reason", "该业务暂停办理"}}}}, true, "该业务暂停办理"},
      {"status 1 without a reason", Value{{kOrderKey, {{"status", "1"}}}}, true, ""},
      {"status 0", Value{{kOrderKey, {{"status", "0"}, {"reason", "x"}}}}, false, nullptr},
      {"no status", Value{{kOrderKey, {{"reason", "x"}}}}, false, nullptr},
      {"null entry", Value{{kOrderKey, nullptr}}, false, nullptr},
      {"entry that is no dictionary", Value{{kOrderKey, "1"}}, false, nullptr},
      {"status as the number 1", Value{{kOrderKey, {{"status", 1}, {"reason", "维护中"}}}}, true,
       "维护中"},
      {"only the neighbour is off",
       Value{{"RequestOrder.Req_0000000000_0001000002", {{"status", "1"}, {"reason", "x"}}}}, false,
       nullptr},
      {"table that is no dictionary", Value::array({1, 2}), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto defaults = platform::UserDefaults::standard();
    // A case without a table has to remove the default, or it would be judged by the table of an
    // earlier run.
    if (c.table)
      defaults->setObject("TradeControlData", *c.table);
    else
      defaults->removeObject("TradeControlData");

    EXPECT_EQ(ModelTradeControl::skipByRequest(kOrderKey), c.skip);
    auto alert = topAlert();
    if (!c.skip) {
      EXPECT_FALSE(alert);
      continue;
    }
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "友情提示");
    EXPECT_EQ(alert->message(), c.message);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    // Closing it does nothing more.
    EXPECT_TRUE(alert->tapButton("确定"));
    // The alert must be gone before the next case, whose check for silence would otherwise find
    // this one.
    env.runUntilIdle();
    EXPECT_FALSE(topAlert());
  }
}

TEST_F(ModelTradeControlTest, StoredTableIsWrittenOutAndReadAfresh) {
  EXPECT_FALSE(ModelTradeControl::getModelTradeControlData());
  ModelTradeControl::setModelTradeControlData({{kOrderKey, {{"status", "1"}, {"reason", "r"}}}});
  // A second object opened on the same path sees only what has reached the file, so this proves
  // the table was written out and not just held in memory.
  platform::UserDefaults reopened(platform::UserDefaults::standard()->path());
  EXPECT_EQ(platform::stringOf(reopened.objectForKey("TradeControlData")[kOrderKey], "status"),
            "1");
  auto entry = ModelTradeControl::getControlDic(kOrderKey);
  ASSERT_TRUE(entry);
  EXPECT_EQ(platform::stringOf(*entry, "reason"), "r");

  // The next check sees a change at once.
  ModelTradeControl::setModelTradeControlData({{kOrderKey, {{"status", "0"}}}});
  EXPECT_FALSE(ModelTradeControl::skipByRequest(kOrderKey));
  EXPECT_FALSE(topAlert());
}

TEST_F(ModelTradeControlTest, CheckOffTheMainThreadBlocksAndAlertsOnMain) {
  ModelTradeControl::setModelTradeControlData({{kOrderKey, {{"status", "1"}, {"reason", "暂停"}}}});
  bool skipped = false;
  // The main thread sits in join() without running its loop, so a check that waited for the alert
  // to be shown would hang here.
  std::thread([&] { skipped = ModelTradeControl::skipByRequest(kOrderKey); }).join();
  EXPECT_TRUE(skipped);
  EXPECT_FALSE(topAlert()) << "not shown from the checking thread";
  env.runUntilIdle();
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->message(), "暂停");
}

}  // namespace
