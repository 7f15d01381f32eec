// The two steps of AudioBaseManager::detach on an adapter of its own: what
// is done at once on the calling thread, and the release of the library on
// the main thread, on an adapter still alive. Detached from a reader
// thread, the adapter may be gone before the main run loop gets to the
// release: the release then touches nothing (the sanitizer build would
// report a use after free).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "readers/facade/audio_base_manager.h"
#include "tests/support/orin_test.h"
#include "tests/support/recording_reader_listener.h"

namespace {

// What a reader library records of its adapter: its delegate, and on which
// thread it was released.
struct StepsLibrary {
  std::mutex mutex;
  std::vector<std::string> steps;
  void record(const std::string& step) {
    std::lock_guard lock(mutex);
    steps.push_back(step + (platform::RunLoop::isMainThread() ? " on main" : " elsewhere"));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(steps, {});
  }
};

class StepsAdapter : public AudioBaseManager {
 public:
  explicit StepsAdapter(std::shared_ptr<StepsLibrary> library) : library_(std::move(library)) {}
  void getKsn() override { didGetKsn("ksn"); }
  void getCardNo() override {}
  void getCardData() override {}
  void stopSwipe() override {}

 protected:
  void detachAtOnce() override {
    AudioBaseManager::detachAtOnce();
    library_->record("at once");
  }
  void detachOnMain() override {
    AudioBaseManager::detachOnMain();
    library_->record("released");
  }

 private:
  std::shared_ptr<StepsLibrary> library_;
};

class DetachStepsTest : public OrinTest {
 protected:
  void SetUp() override {
    adapter->setListener(listener);
    reader.start();
  }
  void TearDown() override { reader.stop(); }
  void detachOnReaderThread() {
    // Through a weak reference: the reader thread keeps no share of the
    // adapter once the detach returned.
    std::weak_ptr<StepsAdapter> weak = adapter;
    reader.performAndWait([weak] {
      if (auto detached = weak.lock()) detached->detach();
    });
  }

  std::shared_ptr<StepsLibrary> library = std::make_shared<StepsLibrary>();
  std::shared_ptr<StepsAdapter> adapter = std::make_shared<StepsAdapter>(library);
  std::shared_ptr<RecordingReaderListener> listener = std::make_shared<RecordingReaderListener>();
  platform::Thread reader{"reader library"};
};

TEST_F(DetachStepsTest, OnTheMainThreadBothStepsAreDoneBeforeDetachReturns) {
  adapter->detach();
  EXPECT_EQ(library->taken(), (std::vector<std::string>{"at once on main", "released on main"}));
  adapter->getKsn();
  EXPECT_EQ(listener->take(), std::vector<std::string>{});
}

TEST_F(DetachStepsTest, FromAnotherThreadTheListenerIsCutAtOnceAndTheLibraryReleasedOnMain) {
  detachOnReaderThread();
  EXPECT_EQ(library->taken(), std::vector<std::string>{"at once elsewhere"});
  adapter->getKsn();
  EXPECT_EQ(listener->take(), std::vector<std::string>{}) << "cut before the main thread runs";

  env.runUntilIdle();
  EXPECT_EQ(library->taken(), std::vector<std::string>{"released on main"});
}

TEST_F(DetachStepsTest, AnAdapterGoneBeforeTheMainThreadRunsIsNotTouched) {
  detachOnReaderThread();
  std::weak_ptr<StepsAdapter> gone = adapter;
  adapter.reset();
  ASSERT_TRUE(gone.expired());
  env.runUntilIdle();
  EXPECT_EQ(library->taken(), std::vector<std::string>{"at once elsewhere"});
}

TEST_F(DetachStepsTest, AttachingAfterTheReleaseReportsAgain) {
  detachOnReaderThread();
  env.runUntilIdle();
  adapter->setListener(listener);
  adapter->getKsn();
  EXPECT_EQ(listener->take(), std::vector<std::string>{"ksn 0 ksn"});
}

}  // namespace
