/*
 * Drives a fake adapter's report methods and compares what its listener receives, then checks the
 * adapter registry and the merging of found devices. A report travels from the fake through the
 * adapter to ReportLog, which writes it as text such as "24: ksn KSN1" for the test to take. The
 * log can be filled on the reporter thread and read on the test thread, so a mutex guards it. A
 * listener has to be attached before a report is made, and a detached adapter drops its reports.
 */
#include "readers/facade/audio_base_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "readers/facade/bt_scan.h"
#include "tests/readers/facade/reader_test.h"

namespace {

// Records the reports as text.
class ReportLog : public NVPOSDelegate {
 public:
  void nvPOSKsn(int type, const std::string& text) override { add(type, "ksn " + text); }
  void nvPOSCardNo(int type, const std::string& text) override { add(type, "cardNo " + text); }
  void nvPOSCardDataPassword(int type, const std::string& data,
                             const std::optional<std::string>& pin) override {
    // An absent PIN is written as "nil", so a card without a PIN reads differently from one whose
    // PIN is an empty string.
    add(type, "cardData " + data + " " + pin.value_or("nil"));
  }
  void nvPOSPosStateMsg(int type, int state, const std::string& message) override {
    add(type, "state " + std::to_string(state) + " " + message);
  }
  void nvPOSNewDevices(int type, const BTDeviceList& devices) override {
    add(type, "devices " + std::to_string(devices.size()));
  }
  void nvPOSPosBTStateMsg(int type, int state, const std::string& message) override {
    add(type, "bt " + std::to_string(state) + " " + message);
  }
  // Whether the log takes the two optional reports.
  bool respondsToNvPOSNewDevices() const override { return takesOptional; }
  bool respondsToNvPOSPosBTStateMsg() const override { return takesOptional; }
  // Both respondsTo answers read this flag. Set to false, it makes the log a listener that
  // declines the device list and the Bluetooth state while still taking the other reports.
  bool takesOptional = true;
  void add(int type, std::string what) {
    std::lock_guard lock(m);
    reports.push_back(std::to_string(type) + ": " + what);
  }
  std::vector<std::string> take() {
    std::lock_guard lock(m);
    // A moved-from vector is valid but its content is unspecified, so the clear below is what
    // guarantees that the next take starts from nothing.
    auto out = std::move(reports);
    reports.clear();
    return out;
  }
  std::mutex m;
  std::vector<std::string> reports;
};

class AudioBaseManagerTest : public reader_test::ReaderTest {
 protected:
  std::shared_ptr<FakeReaderAdapter> adapter = std::make_shared<FakeReaderAdapter>(24);
  std::shared_ptr<ReportLog> log = std::make_shared<ReportLog>();
};

// A success carries the adapter's type, here 24, while a failure comes through the same delegate
// method with type 0 and the message in place of the value: reportKsnFailed("设备已断开") is seen as
// "0: ksn 设备已断开". A listener therefore tells the two apart by the type and not by the method
// called.
TEST_F(AudioBaseManagerTest, EveryReportReachesTheDelegateWithTheAdaptersTypeOrZero) {
  adapter->setListener(log);
  adapter->reportFrom(&reporter);
  struct Case {
    std::function<void()> report;
    std::string seen;
  };
  const Case cases[] = {
      {[&] { adapter->reportKsn("KSN1"); }, "24: ksn KSN1"},
      {[&] { adapter->reportKsnFailed("设备已断开"); }, "0: ksn 设备已断开"},
      {[&] { adapter->reportCardNo("6222020200112233"); }, "24: cardNo 6222020200112233"},
      {[&] { adapter->reportCardNoFailed("卡号获取失败"); }, "0: cardNo 卡号获取失败"},
      {[&] { adapter->onReportThread([&] { adapter->didGetCardData("FB00AA"); }); },
       "24: cardData FB00AA nil"},
      {[&] { adapter->reportCardData("FB00AA", "000000"); }, "24: cardData FB00AA 000000"},
      {[&] { adapter->reportCardDataFailed("超时，请重试"); }, "0: cardData 超时，请重试 nil"},
      {[&] { adapter->reportState(1, "请刷卡"); }, "24: state 1 请刷卡"},
      {[&] { adapter->reportDevices({std::make_shared<FakeBTDevice>("BT-1")}); }, "24: devices 1"},
      {[&] { adapter->onReportThread([&] { adapter->didPOSBTStateChange(5, "搜索超时"); }); },
       "24: bt 5 搜索超时"},
  };
  for (const auto& c : cases) {
    // The log is taken right after this call, so a report made on the reporter thread has to be
    // delivered before the call returns.
    c.report();
    EXPECT_EQ(log->take(), (std::vector<std::string>{c.seen}));
  }
}

TEST_F(AudioBaseManagerTest, OptionalReportsReachOnlyAListenerThatTakesThem) {
  log->takesOptional = false;
  adapter->setListener(log);
  adapter->reportDevices({std::make_shared<FakeBTDevice>("BT-1")});
  adapter->didPOSBTStateChange(5, "搜索超时");
  // The state report is the control: it shows that the listener is attached and that just the two
  // reports before it were held back.
  adapter->reportState(1, "请刷卡");
  EXPECT_EQ(log->take(), (std::vector<std::string>{"24: state 1 请刷卡"}));
}

// The flag follows a successful key serial number, not the attempt: a failed read leaves the
// adapter unconnected, and the number that comes next turns it on.
TEST_F(AudioBaseManagerTest, AKeySerialNumberMarksTheAdapterConnected) {
  adapter->setListener(log);
  EXPECT_FALSE(adapter->isConnected());
  adapter->reportKsnFailed("获取失败");
  EXPECT_FALSE(adapter->isConnected());
  adapter->reportKsn("KSN1");
  EXPECT_TRUE(adapter->isConnected());
}

TEST_F(AudioBaseManagerTest, AReportAfterTheManagerDetachedTheAdapterIsDropped) {
  adapter->setListener(log);
  adapter->detach();
  adapter->reportKsn("KSN1");
  adapter->reportCardData("FB00AA", "000000");
  EXPECT_TRUE(log->take().empty());
  // A manager that went away detaches too.
  adapter->setListener(log);
  // The test gives up its own share of the log without calling detach. No log is left to look at,
  // so the last report passes by returning without touching a listener that is gone.
  log.reset();
  adapter->reportKsn("KSN1");
}

TEST_F(AudioBaseManagerTest, TheRegistryAnswersTheAdapterOfAType) {
  // One adapter is entered under its main type and its further types, here 1, 2 and 3. The later
  // install for type 3 replaces that single entry, so type 2 still answers the first adapter, and
  // an unregistered type such as 77 answers null.
  auto fake = FakeReaderAdapter::install(1, {2, 3});
  EXPECT_EQ(readerAdapter(1), fake);
  EXPECT_EQ(readerAdapter(3), fake);
  EXPECT_EQ(readerAdapter(77), nullptr);
  auto replaced = FakeReaderAdapter::install(3);
  EXPECT_EQ(readerAdapter(3), replaced);
  EXPECT_EQ(readerAdapter(2), fake);
}

TEST(BTScanListTest, TheSameDeviceFoundTwiceIsListedOnce) {
  // A library that makes a new record for each sighting of the same reader.
  class Record : public BTDevice {
   public:
    explicit Record(std::string id) : id_(std::move(id)) {}
    std::string name() const override { return "ZF200M-" + id_; }
    bool isEqual(const BTDevice& other) const override {
      // The pointer form of dynamic_cast gives null for a device of another class, so a Record
      // compared with a FakeBTDevice is unequal instead of throwing.
      auto* r = dynamic_cast<const Record*>(&other);
      return r && r->id_ == id_;
    }

   private:
    std::string id_;
  };
  auto a = std::make_shared<FakeBTDevice>("A");
  auto b = std::make_shared<FakeBTDevice>("B");
  BTDeviceList list;
  // The result tells whether the list grew. {a, b, a} adds two devices and answers true, {b, a}
  // then adds none and answers false. The two Records are separate objects with the same id, so
  // they add one entry through isEqual and bring the list to three.
  EXPECT_TRUE(appendNewDevices(list, {a, b, a}));
  EXPECT_FALSE(appendNewDevices(list, {b, a}));
  EXPECT_TRUE(
      appendNewDevices(list, {std::make_shared<Record>("1"), std::make_shared<Record>("1")}));
  EXPECT_FALSE(appendNewDevices(list, {std::make_shared<Record>("1")}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2]->name(), "ZF200M-1");
}

}  // namespace
