/*
 * Checks that notifications reach their observers by name, that a change of application state
 * posts its notifications in order, and that a singleton lives until the reset. Observers are
 * known by address, and post calls the handlers before it returns, so the tests can look at what
 * was collected right after it.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/application_state.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

using namespace platform;

namespace {

class NotificationCenterTest : public OrinTest {};

TEST_F(NotificationCenterTest, DeliversByNameUntilRemoved) {
  auto center = NotificationCenter::defaultCenter();
  // Their addresses serve as the observers' identities; the values are not read.
  int a = 0, b = 0;
  std::vector<std::string> got;
  // userInfo is a pointer, null when post is given no info, so the later plain post is recorded as
  // "a:".
  center->addObserver(&a, "Paid", [&](const Notification& n) {
    got.push_back("a:" + asString(n.userInfo ? (*n.userInfo)["order"] : Value()));
  });
  center->addObserver(&b, "Paid", [&](const Notification&) { got.push_back("b"); });
  center->addObserver(&b, "Other", [&](const Notification&) { got.push_back("b-other"); });

  Value info = {{"order", "M1"}};
  center->post("Paid", nullptr, &info);
  EXPECT_EQ(got, (std::vector<std::string>{"a:M1", "b"}));

  got.clear();
  // Takes b off one name; its registration for "Other" stays and is still called below.
  center->removeObserver(&b, "Paid");
  center->post("Paid");
  center->post("Other");
  EXPECT_EQ(got, (std::vector<std::string>{"a:", "b-other"}));

  got.clear();
  center->removeObserver(&a);
  center->post("Paid");
  EXPECT_TRUE(got.empty());
}

TEST_F(NotificationCenterTest, ObserverMayRemoveItselfWhileNotified) {
  auto center = NotificationCenter::defaultCenter();
  int me = 0, calls = 0;
  // The handler changes the registrations while post is going through them, and the second post
  // must no longer reach it.
  center->addObserver(&me, "Once", [&](const Notification&) {
    ++calls;
    NotificationCenter::defaultCenter()->removeObserver(&me);
  });
  center->post("Once");
  center->post("Once");
  EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCenterTest, ApplicationStateChangesPostInOrder) {
  std::vector<std::string> got;
  auto center = NotificationCenter::defaultCenter();
  int me = 0;
  for (auto name : {kWillResignActiveNotification, kDidEnterBackgroundNotification,
                    kWillEnterForegroundNotification, kDidBecomeActiveNotification}) {
    center->addObserver(&me, name, [&](const Notification& n) { got.push_back(n.name); });
  }
  // Going to the background posts the first two notifications and coming back the other two, so
  // got holds four names in posting order.
  setApplicationState(ApplicationState::Background);
  setApplicationState(ApplicationState::Active);
  EXPECT_EQ(got, (std::vector<std::string>{
                     std::string(kWillResignActiveNotification),
                     std::string(kDidEnterBackgroundNotification),
                     std::string(kWillEnterForegroundNotification),
                     std::string(kDidBecomeActiveNotification)}));
  EXPECT_EQ(applicationState(), ApplicationState::Active);
}

struct Counter {
  static inline int alive = 0;
  Counter() { ++alive; }
  ~Counter() { --alive; }
  static std::shared_ptr<Counter> shared() {
    static Singleton<Counter> s;
    // The maker runs when the singleton holds no instance; later calls share the one it made until
    // the reset.
    return s.get([] { return std::make_shared<Counter>(); });
  }
};

TEST(SingletonTest, CreatedOnceAndDroppedByReset) {
  auto a = Counter::shared();
  auto b = Counter::shared();
  EXPECT_EQ(a, b);
  EXPECT_EQ(Counter::alive, 1);
  // The test's own references go first: a shared_ptr still held here would keep the instance alive
  // through the reset, and alive would stay 1.
  a.reset();
  b.reset();
  resetSingletons();
  EXPECT_EQ(Counter::alive, 0);
  auto c = Counter::shared();
  EXPECT_EQ(Counter::alive, 1);
  c.reset();
  resetSingletons();
  EXPECT_EQ(Counter::alive, 0);
}

}  // namespace
