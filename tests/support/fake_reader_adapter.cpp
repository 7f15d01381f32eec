/*
 * Stands in for a card reader in tests: reader commands are written to a call list, and those that
 * can be scripted then run the script the test has set. A script answers through the report
 * methods, which raise the base manager's callbacks on the thread chosen with reportFrom, or
 * directly on the caller's when none is chosen. A process-wide table finds the running test's
 * fakes by reader type. Scripts and callbacks run with the fake's mutex released, so they can call
 * back into it.
 */
#include "tests/support/fake_reader_adapter.h"

#include <algorithm>
#include <map>

#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"

namespace {

// The fakes of the running test, by reader type.
struct Installed {
  std::mutex mutex;
  std::map<int, std::shared_ptr<FakeReaderAdapter>> byType;
  // True while a reset is pending, so that several installs in one test register it once.
  bool resetRegistered = false;
};

// Allocated once and never deleted, so it stays usable while other statics are being destroyed.
Installed& installed() {
  static auto* i = new Installed();
  return *i;
}

std::shared_ptr<FakeReaderAdapter> installedFor(int type) {
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  auto it = i.byType.find(type);
  return it == i.byType.end() ? nullptr : it->second;
}

}  // namespace

FakeReaderAdapter::FakeReaderAdapter(int posType) : BTBaseManager(posType) {}

FakeReaderAdapter::~FakeReaderAdapter() = default;

// One fake serves all the given types; installing again for a type replaces the earlier fake in
// the table.
std::shared_ptr<FakeReaderAdapter> FakeReaderAdapter::install(int type,
                                                              std::vector<int> moreTypes) {
  auto fake = std::make_shared<FakeReaderAdapter>(type);
  moreTypes.insert(moreTypes.begin(), type);
  auto& i = installed();
  bool registerReset = false;
  {
    std::lock_guard lock(i.mutex);
    for (int t : moreTypes) i.byType[t] = fake;
    // The flag is tested and set under the lock, so only one caller registers the reset; the
    // registration itself happens after the lock is released.
    registerReset = !i.resetRegistered;
    i.resetRegistered = true;
  }
  if (registerReset) {
    // The test ends: its fakes go, their registrations answer nothing.
    platform::registerSingletonReset([] {
      // Declared before the lock, so it is destroyed after it: the fakes the table held last are
      // released with the mutex free.
      std::map<int, std::shared_ptr<FakeReaderAdapter>> gone;
      auto& i = installed();
      std::lock_guard lock(i.mutex);
      gone.swap(i.byType);
      i.resetRegistered = false;
    });
  }
  // The factory captures the type, not the fake, and looks it up when called. It therefore finds a
  // later replacement, and gives null after the reset.
  for (int t : moreTypes) registerReaderAdapter(t, [t] { return installedFor(t); });
  return fake;
}

// Null makes scripts and reports run directly on the calling thread.
void FakeReaderAdapter::reportFrom(platform::Thread* thread) {
  std::lock_guard lock(mutex_);
  thread_ = thread;
}

std::vector<std::string> FakeReaderAdapter::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Matches the whole recorded text, so a payment result is counted as "posPaySucceed(1)", with its
// argument.
int FakeReaderAdapter::count(const std::string& call) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void FakeReaderAdapter::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::vector<FakeReaderAdapter::PrintJob> FakeReaderAdapter::printJobs() const {
  std::lock_guard lock(mutex_);
  return printJobs_;
}

void FakeReaderAdapter::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void FakeReaderAdapter::onGetKsn(Script s) {
  std::lock_guard lock(mutex_);
  onGetKsn_ = std::move(s);
}
void FakeReaderAdapter::onGetExtKsn(Script s) {
  std::lock_guard lock(mutex_);
  onGetExtKsn_ = std::move(s);
}
void FakeReaderAdapter::onGetCardNo(Script s) {
  std::lock_guard lock(mutex_);
  onGetCardNo_ = std::move(s);
}
void FakeReaderAdapter::onGetCardData(Script s) {
  std::lock_guard lock(mutex_);
  onGetCardData_ = std::move(s);
}
void FakeReaderAdapter::onStopSwipe(Script s) {
  std::lock_guard lock(mutex_);
  onStopSwipe_ = std::move(s);
}
void FakeReaderAdapter::onScanNewDevices(Script s) {
  std::lock_guard lock(mutex_);
  onScan_ = std::move(s);
}
void FakeReaderAdapter::onConnect(
    std::function<void(FakeReaderAdapter&, const std::shared_ptr<BTDevice>&)> s) {
  std::lock_guard lock(mutex_);
  onConnect_ = std::move(s);
}

// Returns a copy taken under the lock, so the script can be replaced while the copy runs.
FakeReaderAdapter::Script FakeReaderAdapter::script(const Script FakeReaderAdapter::*slot) const {
  std::lock_guard lock(mutex_);
  return this->*slot;
}

// Without a script the command is recorded and nothing answers it. The fake must be owned by a
// shared_ptr, since the queued work holds one to keep it alive until the script has run.
void FakeReaderAdapter::answer(const Script& script) {
  if (!script) return;
  platform::Thread* thread;
  {
    std::lock_guard lock(mutex_);
    thread = thread_;
  }
  auto self = std::static_pointer_cast<FakeReaderAdapter>(shared_from_this());
  if (thread) {
    thread->perform([self, script] { script(*self); });
  } else {
    script(*self);
  }
}

// Waits for the step, because the report methods pass lambdas that refer to their own arguments;
// these must not return before the step is done.
void FakeReaderAdapter::onReportThread(const std::function<void()>& step) {
  platform::Thread* thread;
  {
    std::lock_guard lock(mutex_);
    thread = thread_;
  }
  if (thread) {
    thread->performAndWait(step);
  } else {
    step();
  }
}

void FakeReaderAdapter::reportKsn(const std::string& ksn) {
  onReportThread([&] { didGetKsn(ksn); });
}
void FakeReaderAdapter::reportKsnFailed(const std::string& message) {
  onReportThread([&] { didGetKsnFaield(message); });
}
void FakeReaderAdapter::reportCardNo(const std::string& cardNo) {
  onReportThread([&] { didGetCardNo(cardNo); });
}
void FakeReaderAdapter::reportCardNoFailed(const std::string& message) {
  onReportThread([&] { didGetCardNoFaield(message); });
}
void FakeReaderAdapter::reportCardData(const std::string& data, std::optional<std::string> pin) {
  onReportThread([&] { didGetCardData(data, pin); });
}
void FakeReaderAdapter::reportCardDataFailed(const std::string& message) {
  onReportThread([&] { didGetCardDataFaield(message); });
}
void FakeReaderAdapter::reportState(int state, const std::string& message) {
  onReportThread([&] { didPOSStateTypeChange(state, message); });
}
void FakeReaderAdapter::reportDevices(const BTDeviceList& devices) {
  onReportThread([&] { didFineNewDevices(devices); });
}

void FakeReaderAdapter::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  record("setListener(attach)");
  BTBaseManager::setListener(std::move(listener));
}

// Recorded after the base class has detached, so the entry means that the detaching is over.
void FakeReaderAdapter::detachAtOnce() {
  BTBaseManager::detachAtOnce();
  record("detach");
}

void FakeReaderAdapter::getKsn() {
  record("getKsn");
  answer(script(&FakeReaderAdapter::onGetKsn_));
}

void FakeReaderAdapter::getExtKsn() {
  record("getExtKsn");
  answer(script(&FakeReaderAdapter::onGetExtKsn_));
}

void FakeReaderAdapter::getCardNo() {
  record("getCardNo");
  answer(script(&FakeReaderAdapter::onGetCardNo_));
}

void FakeReaderAdapter::getCardData() {
  record("getCardData");
  answer(script(&FakeReaderAdapter::onGetCardData_));
}

void FakeReaderAdapter::stopSwipe() {
  record("stopSwipe");
  answer(script(&FakeReaderAdapter::onStopSwipe_));
}

void FakeReaderAdapter::posPaySucceed(bool succeeded) {
  record(succeeded ? "posPaySucceed(1)" : "posPaySucceed(0)");
}

// Takes the lock once and writes to the list directly instead of through record, so the call and
// its job appear together.
void FakeReaderAdapter::print(const std::vector<std::string>& lines, int pCnt) {
  std::lock_guard lock(mutex_);
  calls_.push_back("print");
  printJobs_.push_back({lines, pCnt});
}

// Leaves two entries, "getKsn_" and then "getKsn", so a count of "getKsn" includes these calls.
void FakeReaderAdapter::getKsn_() {
  record("getKsn_");
  getKsn();
}

void FakeReaderAdapter::scanNewDevices() {
  record("scanNewDevices");
  answer(script(&FakeReaderAdapter::onScan_));
}

void FakeReaderAdapter::connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) {
  record("connectBT_Peripheral");
  std::function<void(FakeReaderAdapter&, const std::shared_ptr<BTDevice>&)> connect;
  {
    std::lock_guard lock(mutex_);
    connect = onConnect_;
  }
  // Binds the device into a one-argument script, so that connecting uses the same thread choice as
  // the other answers.
  if (connect) answer([connect, device](FakeReaderAdapter& self) { connect(self, device); });
}

// Closes the search window itself, with no script involved.
void FakeReaderAdapter::posConnectCancel() {
  record("posConnectCancel");
  closeSearchWindow();
}

// Kept for the test to read back through searchTime; it adds nothing to the call list.
void FakeReaderAdapter::setSearchTime(platform::TimeInterval seconds) {
  std::lock_guard lock(mutex_);
  searchTime_ = seconds;
}

platform::TimeInterval FakeReaderAdapter::searchTime() const {
  std::lock_guard lock(mutex_);
  return searchTime_;
}

void FakeReaderAdapter::stopScanning() { record("stopScanning"); }
