// The checkout tests stand on the stand-in payment server and its test
// PKI. Without the PKI they must fail and say how to make it: a run that
// tests nothing may never look green.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/payserver_process.h"

namespace {

// The server fixture, set up by hand.
class PayServerFixtureProbe : public PayServerTest {
 public:
  void TestBody() override {}
  void setUpNow() { SetUp(); }
  std::string dataRoot() const { return env.dataRoot(); }
  bool serverRunning() const { return server.isRunning(); }
};

// An environment variable set for a scope and restored afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PayServerFixtureTest, AMissingPkiFailsTheTestAndSaysHowToMakeIt) {
  PayServerFixtureProbe probe;
  const std::string nowhere = probe.dataRoot() + "/no-pki-here";
  ::testing::TestPartResultArray results;
  {
    ScopedVariable dataDir("ORIN_DATA_DIR", nowhere);
    ::testing::ScopedFakeTestPartResultReporter capture(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    probe.setUpNow();
  }
  ASSERT_EQ(results.size(), 1);
  const auto& result = results.GetTestPartResult(0);
  EXPECT_TRUE(result.fatally_failed()) << "a failure, not a skip";
  EXPECT_THAT(result.message(), ::testing::HasSubstr(nowhere + "/pki"));
  EXPECT_THAT(result.message(), ::testing::HasSubstr("run scripts/setup"));
  EXPECT_FALSE(probe.serverRunning());
}

}  // namespace
