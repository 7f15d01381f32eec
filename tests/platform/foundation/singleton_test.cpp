// A program that never drops its singletons exits cleanly: the statics
// that hold them go at exit without taking the instances along.
#include "platform/foundation/singleton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// A service whose destructor must not run at exit: it reaches another
// service, which by then may be gone.
struct ReachesOthersWhenDestroyed {
  ~ReachesOthersWhenDestroyed() { std::abort(); }
  static std::shared_ptr<ReachesOthersWhenDestroyed> shared() {
    static Singleton<ReachesOthersWhenDestroyed> s;
    return s.get([] { return std::make_shared<ReachesOthersWhenDestroyed>(); });
  }
};

TEST(SingletonExitTest, AProgramThatNeverResetsItsSingletonsExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ReachesOthersWhenDestroyed::shared();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
