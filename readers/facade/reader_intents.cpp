#include "readers/facade/reader_intents.h"

#include <mutex>
#include <utility>

#include "platform/ui/alert.h"

namespace readers {

namespace {

// Shows nothing; a search shown is nothing to close.
class StandIn final : public Intents {
 public:
  class NoSearch final : public ShownSearch {
   public:
    void close() override {}
  };

  void chooseReader() override {}
  void endReaderChoice() override {}
  std::shared_ptr<ShownSearch> showSearch(int, std::weak_ptr<BTScanViewControllerDelegate>) override {
    return std::make_shared<NoSearch>();
  }
  void stopProgress() override {}
  void tell(const std::string& title, const std::string& message) override {
    std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
  }
  // The answer runs inside this call, so a caller must not hold a lock that its answer also takes.
  void askPin(PasswordResult answer) override { answer(std::nullopt); }
  void withdrawPin() override {}
};

struct Installed {
  std::mutex mutex;
  std::shared_ptr<Intents> intents = std::make_shared<StandIn>();
};

Installed& installed() {
  // Never deleted, so threads still running at process exit find the mutex intact.
  static auto* i = new Installed();
  return *i;
}

}  // namespace

void installIntents(std::shared_ptr<Intents> intents) {
  if (!intents) intents = std::make_shared<StandIn>();
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  i.intents = std::move(intents);
}

std::shared_ptr<Intents> intents() {
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  return i.intents;
}

}  // namespace readers
