// The reader test consoles' hot paths.
//
// The debug log: entries of 80 characters put on top of the console's log
// view the way the consoles do it (the base console's putOnTopOfDebugLog on
// its txtDebugMessage; the unified console, loaded over a controller that
// does nothing), 1,000 to 100,000 of them into an empty log and the whole
// text read once at the end; beside it the text view's own prepend, and the
// naive way, setText(entry + "\n" + text()), which copies the whole text at
// every entry, at 1,000 and 10,000 entries (100,000 would take minutes).
//
// The hex helpers: hex text of 1 KiB and 64 KiB of bytes to bytes, and the bytes back
// to hex text (counted in bytes, not hex digits).
//
// The simulator link's frame completeness: the payload of a record of
// 1 KiB (0x02, ten bytes, TLV objects, 0x03) as hex text, whole, cut one
// byte before its end, and with bytes after it (counted in record bytes).
//
// Targets: the 100,000 entries in under 100 ms in total; hex to bytes and
// back at 200 MB/s or more each; frame completeness at 100 MB/s or more.
// The brief run checks the log's allocations per byte logged against a
// bound (bench/allocation_count.h), not its times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "platform/foundation/log.h"
#include "platform/foundation/test_environment.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/simulator_server_link.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

namespace {

using platform::bytes::Bytes;

// A controller that answers everything with nothing: the console on top of
// it is on screen but nothing else runs.
class QuietController : public EmvDeviceConsoleApi {
 public:
  void setDelegate(std::weak_ptr<EmvDeviceControllerDelegate>) override {}
  void teardownAfterConsole() override {}
  std::string getApiVersion() const override { return "1.0"; }
  std::string getApiBuildNumber() const override { return "1"; }
  platform::Value getIntegratedApiVersion() const override { return platform::Value(); }
  platform::Value getIntegratedApiBuildNumber() const override { return platform::Value(); }
  int getEmvDeviceControllerState() const override { return 1; }
  bool isDevicePresent() const override { return false; }
  bool startAudio() override { return true; }
  void stopAudio() override {}
  void scanBTv4(const std::vector<std::string>&, int) override {}
  void stopScanBTv4() override {}
  void connectBTv4(const std::shared_ptr<ble::Peripheral>&, int) override {}
  void connectBTv4withUUID(const platform::Value&, int) override {}
  void disconnectBTv4() override {}
  std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>&) const override { return {}; }
  void setLogChannelCommand(bool) override {}
  void checkCard(const platform::Value&) override {}
  void cancelCheckCard() override {}
  void sendOnlineProcessResult(const std::string&) override {}
  bool setAmount(const platform::Value&) override { return true; }
  void cancelSetAmount() override {}
  void startEmvWithData(const platform::Value&) override {}
  void selectApplication(int) override {}
  void cancelSelectApplication() override {}
  void startPinEntry() override {}
  void sendPinEntryResult(const std::string&) override {}
  void cancelPinEntry() override {}
  void bypassPinEntry() override {}
  void sendFinalConfirmResult(bool) override {}
  void sendServerConnectivity(bool) override {}
  void sendVerifyIDResult(bool) override {}
  std::map<std::string, std::string> decodeTlv(const std::string&) const override { return {}; }
  void getDeviceInfo() override {}
  void getKsn() override {}
  void getEmvCardData(const platform::Value&) override {}
  void getMagStripeCardNumber() override {}
  void init0x50() override {}
  void echo_Internal(const platform::Value&) override {}
  void ota(const std::string&) override {}
  void startGetPhoneNumber() override {}
  void cancelGetPhoneNumber() override {}
  void injectSessionKey(const platform::Value&) override {}
  void encryptData(const std::string&) override {}
  void encryptPin(const std::string&, const std::string&) override {}
  void powerOnIcc() override {}
  void powerOffIcc() override {}
  platform::Value genericEmvDeviceFunction(const EmvWrapper&) override { return platform::Value(); }
  void vovodExchangeApdu(const std::string&) override {}
  void vovodBatchExchangeApdu(const platform::Value&) override {}
  void powerOnNfc(const std::string&) override {}
  void powerOffNfc() override {}
  void nfcDataExchange(const std::string&, int) override {}
  void startPrinting(int, int, int) override {}
  void sendPrinterData(const platform::bytes::Bytes&) override {}
  void enableInputAmount(const platform::Value&) override {}
  void enableInputAmount(const std::string&, const platform::Value&) override {}
  void disableInputAmount() override {}
  void readTerminalSetting(const std::string&) override {}
  void updateTerminalSetting(const std::string&) override {}
};

// Distinct log entries of 79 characters and a line end, as a console
// writes them (a date, a step, a hex text).
std::vector<std::string> consoleBenchEntries() {
  std::vector<std::string> entries;
  for (int i = 0; i < 256; ++i) {
    std::string entry = "2024-05-06 10:00:" + std::to_string(10 + i % 50) + " onReturnEmvCardDataResult ";
    while (entry.size() < 79) entry += "0123456789ABCDEF"[(entry.size() + static_cast<std::size_t>(i)) % 16];
    entry += '\n';
    entries.push_back(entry);
  }
  return entries;
}

// The console's log allocates 1.8, 2.9 and 4.7 bytes per byte logged at
// 1,000, 10,000 and 100,000 entries, text read included: the bound of 16
// holds it far from the naive copy, which allocates half the entry count
// per byte (50,000 at 100,000 entries: minutes, not 100 ms). A bound is
// raised, with its comment, only for a change that allocates more by
// design.
constexpr double kConsoleLogAllocatedPerByte = 16;

void BM_ConsoleLogPrepend(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto entries = consoleBenchEntries();
  platform::TestEnvironment env;
  // The console's own lines on opening (versions, device) stay quiet.
  const auto level = platform::logLevel();
  platform::setLogLevel(platform::LogLevel::Warning);
  auto console = std::make_shared<EmvDevice_ViewController>(std::make_shared<QuietController>());
  console->view();
  env.runUntilIdle();
  if (!console->txtDebugMessage) {
    platform::setLogLevel(level);
    state.SkipWithError("the layout has no txtDebugMessage");
    return;
  }
  auto& log = *console->txtDebugMessage;
  double allocatedPerByte = 0;
  for (auto _ : state) {
    const AllocationMeter allocated;
    for (std::size_t i = 0; i < count; ++i) console->putOnTopOfDebugLog(entries[i % entries.size()]);
    benchmark::DoNotOptimize(log.text().data());
    state.PauseTiming();
    allocatedPerByte = std::max(allocatedPerByte, static_cast<double>(allocated.bytes()) / (count * 80.0));
    log.setText("");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(count * 80));
  checkAllocatedPerByte(state, allocatedPerByte, kConsoleLogAllocatedPerByte);
  console.reset();
  env.runUntilIdle();
  platform::setLogLevel(level);
}
BENCHMARK(BM_ConsoleLogPrepend)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same entries through the text view's own prepend, for scale.
void BM_TextViewPrepend(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto entries = consoleBenchEntries();
  for (auto _ : state) {
    ui::TextView log;
    for (std::size_t i = 0; i < count; ++i) log.prependText(entries[i % entries.size()]);
    benchmark::DoNotOptimize(log.text().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_TextViewPrepend)->Arg(100000)->Unit(benchmark::kMillisecond);

// The naive whole-text copy: every entry copies the log so far.
void BM_NaiveLogCopy(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  auto entries = consoleBenchEntries();
  for (auto& entry : entries) entry.pop_back();
  for (auto _ : state) {
    ui::TextView log;
    for (std::size_t i = 0; i < count; ++i) log.setText(entries[i % entries.size()] + "\n" + log.text());
    benchmark::DoNotOptimize(log.text().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_NaiveLogCopy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

Bytes consoleBenchBytes(std::size_t size) {
  Bytes bytes(size);
  std::uint8_t x = 0x5A;
  for (auto& b : bytes) b = x = static_cast<std::uint8_t>(x * 33 + 7);
  return bytes;
}

void BM_HexStringToBytes(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string hex = consoles::nsDataToHexString(consoleBenchBytes(size));
  for (auto _ : state) {
    Bytes bytes = consoles::hexStringToBytes(hex);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_HexStringToBytes)->Arg(1024)->Arg(64 * 1024);

void BM_NsDataToHexString(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Bytes bytes = consoleBenchBytes(size);
  for (auto _ : state) {
    std::string hex = consoles::nsDataToHexString(bytes);
    benchmark::DoNotOptimize(hex.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_NsDataToHexString)->Arg(1024)->Arg(64 * 1024);

// A record of 1024 bytes: 0x02, ten bytes, TLV objects (one- and two-byte
// tags, short and 0x81/0x82 lengths), 0x03.
Bytes consoleBenchRecord() {
  Bytes body;
  auto add = [&body](Bytes tag, std::size_t length) {
    body.insert(body.end(), tag.begin(), tag.end());
    if (length < 0x80) {
      body.push_back(static_cast<std::uint8_t>(length));
    } else if (length < 0x100) {
      body.insert(body.end(), {0x81, static_cast<std::uint8_t>(length)});
    } else {
      body.insert(body.end(), {0x82, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    }
    const Bytes value = consoleBenchBytes(length);
    body.insert(body.end(), value.begin(), value.end());
  };
  add({0x8A}, 2);
  add({0x91}, 16);
  add({0x9F, 0x36}, 2);
  add({0x71}, 100);
  add({0x72}, 200);
  add({0xDF, 0x50}, 300);
  // Fills the record to 1024 bytes: 12 framing bytes, a tag, 0x82 and two
  // length bytes.
  add({0xDF, 0x51}, 1024 - 12 - body.size() - 5);
  Bytes record{0x02};
  record.insert(record.end(), 10, 0x00);
  record.insert(record.end(), body.begin(), body.end());
  record.push_back(0x03);
  return record;
}

// 0: whole; 1: cut one byte before the end; 2: with 32 bytes after it.
void BM_SimulatorRecordPayload(benchmark::State& state) {
  Bytes record = consoleBenchRecord();
  if (record.size() != 1024) {
    state.SkipWithError("the record is not 1 KiB");
    return;
  }
  const auto recordSize = static_cast<std::int64_t>(record.size());
  if (state.range(0) == 1) record.pop_back();
  if (state.range(0) == 2) record.insert(record.end(), 32, 0x03);
  const std::string hex = consoles::nsDataToHexString(record);
  const bool whole = state.range(0) != 1;
  if (simulatorRecordPayload(hex).has_value() != whole) {
    state.SkipWithError("the record's completeness is not what it should be");
    return;
  }
  for (auto _ : state) {
    auto payload = simulatorRecordPayload(hex);
    benchmark::DoNotOptimize(payload);
  }
  state.SetBytesProcessed(state.iterations() * recordSize);
}
BENCHMARK(BM_SimulatorRecordPayload)->ArgName("whole0_cut1_trailing2")->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
