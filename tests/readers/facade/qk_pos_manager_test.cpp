#include "readers/facade/qk_pos_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "tests/support/orin_test.h"

namespace {

class TransLogoTest : public OrinTest {};

TEST_F(TransLogoTest, CountsFromOneAndSurvivesARestart) {
  EXPECT_EQ(QKPOSManager::getTransLogo(), "000001");
  EXPECT_EQ(QKPOSManager::getTransLogo(), "000002");
  platform::UserDefaults reopened(platform::UserDefaults::standard()->path());
  EXPECT_EQ(reopened.integerForKey("Trans_Logo"), 2);
  platform::UserDefaults::standard()->setInteger("Trans_Logo", 999999);
  EXPECT_EQ(QKPOSManager::getTransLogo(), "1000000") << "at least six digits, never cut";
}

TEST_F(TransLogoTest, ConcurrentCallersNeverGetTheSameNumber) {
  std::vector<std::thread> threads;
  std::mutex m;
  std::set<std::string> seen;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        std::string n = QKPOSManager::getTransLogo();
        std::lock_guard lock(m);
        seen.insert(n);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
