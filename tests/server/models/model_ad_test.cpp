// The edition's home pictures from the stand-in news platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "server/models/model_ad.h"
#include "server/models/model_agent.h"
#include "tests/support/newsserver_process.h"

namespace {

using platform::Value;

// Fixture that points ModelAgent at the local news server. ModelAD is given no address of its own
// here, yet its requests and picture addresses use this one.
class ModelADTest : public NewsServerTest {
 protected:
  std::vector<Value> heard;

  void SetUp() override {
    NewsServerTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // lines below would run with a server that never started.
    if (HasFatalFailure()) return;
    ModelAgent::setNewsBaseUrl(news.baseUrl());
    ModelAgent::setAppUser("orinpay");
  }

  void answerNext(const Value& answer) { news.control({{"answer", answer}, {"count", 1}}); }

  // Appends to heard from a callback that runs inside runUntilIdle, so a test may look at heard
  // right after this returns.
  void fetch() {
    ModelAD::newAdsArray([this](const Value& ads) { heard.push_back(ads); });
    env.runUntilIdle();
  }

  // The first id is a text and the second a number, and the second item has no linkUrl, so both id
  // forms must lead to a picture address.
  static Value pictures() {
    return {{"message", {{"resultCode", "0000"}, {"resultDesc", "查询成功"}}},
            {"versionstatus", "7"},
            {"newsPictures",
             {{{"id", "31"}, {"title", "新春红包"}, {"linkUrl", "http://a.example"}},
              {{"id", 32}, {"title", "信用卡还款"}}}}};
  }
};

TEST_F(ModelADTest, PicturesGetTheirAddressesAndAreStored) {
  answerNext(pictures());
  fetch();
  Value log = news.control({{"get", "log"}})["log"];
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], std::string(ModelAD::kHomePicPath) + "?appuser=orinpay");

  ASSERT_EQ(heard.size(), 1u);
  const Value& ads = heard[0];
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[0]["title"], "新春红包");
  EXPECT_EQ(ads[0]["linkUrl"], "http://a.example");
  // IMAGE_URL is not in the answer. It is built from the news base URL and the item's id, so id 31
  // ends in showHomePic?id=31.
  EXPECT_EQ(ads[0]["IMAGE_URL"], news.baseUrl() + "/newsManagePlatform/showHomePic?id=31");
  EXPECT_EQ(ads[1]["IMAGE_URL"], news.baseUrl() + "/newsManagePlatform/showHomePic?id=32");
  EXPECT_EQ(ModelAD::versionstatus(), "7");
  EXPECT_EQ(ModelAD::getADList(), ads);

  // Written out: a new process gives the stored list at once.
  platform::resetSingletons();
  std::vector<Value> old;
  ModelAD::oldADsArray([&](const Value& stored) { old.push_back(stored); });
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0], ads);
}

// The good list is stored first, so a failure that cleared or replaced it would show up.
TEST_F(ModelADTest, FailedAnswersKeepTheStoredList) {
  answerNext(pictures());
  fetch();
  const Value stored = ModelAD::getADList();
  struct Case {
    const char* name;
    Value answer;  // null: a transfer failure
  } cases[] = {
      {"refused", {{"message", {{"resultCode", "0001"}}}, {"newsPictures", Value::array()}}},
      {"no message", {{"newsPictures", Value::array()}}},
      {"no pictures", {{"message", {{"resultCode", "0000"}}}}},
      {"pictures not a list", {{"message", {{"resultCode", "0000"}}}, {"newsPictures", "x"}}},
      {"not JSON", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer.is_null()) {
      news.control({{"fault", "notJson"}, {"count", 1}});
    } else {
      answerNext(c.answer);
    }
    fetch();
    // The size stays 1 from the good fetch before the loop, as heard is not cleared between the
    // cases.
    EXPECT_EQ(heard.size(), 1u) << "the callback hears only good answers";
    EXPECT_EQ(ModelAD::getADList(), stored);
    EXPECT_EQ(ModelAD::versionstatus(), "7");
  }
  news.stop();
  fetch();
  EXPECT_EQ(ModelAD::getADList(), stored);
}

TEST_F(ModelADTest, AnEmptyStoreGivesNothingAtOnce) {
  int calls = 0;
  ModelAD::oldADsArray([&](const Value&) { ++calls; });
  // Storing an empty list is like having none: oldADsArray still does not call back. The text on
  // the next line is not stored either, and getADList stays an empty array.
  ModelAD::setADList(Value::array());
  ModelAD::setADList("not a list");
  ModelAD::oldADsArray([&](const Value&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ModelAD::getADList(), Value::array());
}

}  // namespace
