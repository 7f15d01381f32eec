// A scripted reader adapter for tests: registered for any reader types, it
// records what the managers ask of it and reports what the test tells it
// to, from the thread the test chooses.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "readers/facade/bt_base_manager.h"

namespace platform {
class Thread;
}

class FakeReaderAdapter : public BTBaseManager {
 public:
  explicit FakeReaderAdapter(int posType);
  ~FakeReaderAdapter() override;

  // A fresh fake registered as the adapter of `type` (and of `moreTypes`)
  // in place of any adapter registered before; when the test ends the fake
  // goes and those types answer no adapter until registered again.
  static std::shared_ptr<FakeReaderAdapter> install(int type, std::vector<int> moreTypes = {});

  // Reports (and scripted answers) run on this thread; none: on the thread
  // that makes them. The thread must outlive the fake's use.
  void reportFrom(platform::Thread* thread);

  // ---- What the managers asked, in order ----
  // "setListener(attach)", "detach", "getKsn", "getExtKsn",
  // "getCardNo", "getCardData", "stopSwipe", "posPaySucceed(1)", "print",
  // "scanNewDevices", "connectBT_Peripheral", "getKsn_", "posConnectCancel",
  // "stopScanning".
  std::vector<std::string> calls() const;
  int count(const std::string& call) const;
  void clearCalls();
  // print: the lines and the copies of each call.
  struct PrintJob {
    std::vector<std::string> lines;
    int copies = 0;
  };
  std::vector<PrintJob> printJobs() const;
  // Attached to a manager now.
  bool attached() const { return posDelegate() != nullptr; }

  // ---- Scripted answers ----
  // Run when the manager asks (on the report thread, posted: the test runs
  // the loops to see them). Unset: the fake only records the call.
  using Script = std::function<void(FakeReaderAdapter&)>;
  void onGetKsn(Script s);
  void onGetExtKsn(Script s);
  void onGetCardNo(Script s);
  void onGetCardData(Script s);
  void onStopSwipe(Script s);
  void onScanNewDevices(Script s);
  void onConnect(std::function<void(FakeReaderAdapter&, const std::shared_ptr<BTDevice>&)> s);

  // ---- Reports now, as the library would make them (on the report thread,
  // the caller waiting) ----
  void reportKsn(const std::string& ksn);
  void reportKsnFailed(const std::string& message);
  void reportCardNo(const std::string& cardNo);
  void reportCardNoFailed(const std::string& message);
  void reportCardData(const std::string& data, std::optional<std::string> pin);
  void reportCardDataFailed(const std::string& message);
  void reportState(int state, const std::string& message);
  void reportDevices(const BTDeviceList& devices);
  // Runs any step on the report thread, waiting.
  void onReportThread(const std::function<void()>& step);

  // ---- The adapter's operations ----
  void setListener(std::weak_ptr<NVPOSDelegate> listener) override;
  void getKsn() override;
  void getExtKsn() override;
  void getCardNo() override;
  void getCardData() override;
  void stopSwipe() override;
  void posPaySucceed(bool succeeded) override;
  void print(const std::vector<std::string>& lines, int pCnt) override;
  void getKsn_() override;
  void scanNewDevices() override;
  void connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) override;
  void posConnectCancel() override;
  // The search's time, as a real adapter has its own (15 s unless set).
  void setSearchTime(platform::TimeInterval seconds);
  platform::TimeInterval searchTime() const override;
  void stopScanning() override;

  // Detaching is recorded as "detach".
  void detachAtOnce() override;

  // Closes the search window as a real adapter does on cancel.
  using BTBaseManager::closeSearchWindow;

 private:
  void record(std::string call);
  // Posts the script to the report thread (or runs it here).
  void answer(const Script& script);
  Script script(const Script FakeReaderAdapter::*slot) const;

  mutable std::mutex mutex_;
  platform::Thread* thread_ = nullptr;
  platform::TimeInterval searchTime_ = 15;
  std::vector<std::string> calls_;
  std::vector<PrintJob> printJobs_;
  Script onGetKsn_, onGetExtKsn_, onGetCardNo_, onGetCardData_, onStopSwipe_, onScan_;
  std::function<void(FakeReaderAdapter&, const std::shared_ptr<BTDevice>&)> onConnect_;
};

// A device record as a Bluetooth library might report it.
class FakeBTDevice : public BTDevice {
 public:
  explicit FakeBTDevice(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }

 private:
  std::string name_;
};
