/*
 * Drives a TavroMyPeripheral against the simulated module and checks both ends: the bytes the
 * module received and the lines the delegate recorded. Calls on the wrapper queue writes that go
 * out when the loop runs; the module's values come back through the recorder's onValue hook, which
 * hands them to the wrapper by characteristic. Connection parameters are read back on a
 * half-second timer, so those tests move the clock, while the vendor commands need the loop alone.
 * Vendor commands wait for a successful MP enable, which is why several tests send it before the
 * step they are about.
 */
#include "readers/second_vendor/bluetooth/tavro_my_peripheral.h"

#include <gtest/gtest.h>

#include "tests/readers/second_vendor/bluetooth/tavro_module_fixture.h"

namespace {

using sim::TavroBleModule;

// Turns each callback into one line of text, so a test compares the calls, their order and their
// arguments in a single vector. Numbers are written in decimal and bytes in lower-case hex.
class ProprietaryRecorder : public MyPeripheralDelegate {
 public:
  // The wrapper asks this mask before it calls, so a test can switch callbacks off by changing
  // implemented without another delegate class.
  std::uint32_t implementedCallbacks() const override { return implemented; }
  void MyPeripheralDidUpdateConnectionParameterAllowStatus(TavroMyPeripheral&, bool allowed) override {
    events.push_back(std::string("allow ") + (allowed ? "YES" : "NO"));
  }
  void MyPeripheralDidUpdateConnectionParameterStatus(TavroMyPeripheral&, bool changed, std::uint16_t interval,
                                                      std::uint16_t timeout, std::uint16_t latency) override {
    events.push_back(std::string("parameters ") + (changed ? "YES " : "NO ") + std::to_string(interval) + " " +
                     std::to_string(timeout) + " " + std::to_string(latency));
  }
  void MyPeripheralDidChangePeripheralName(TavroMyPeripheral&, const Error& error) override {
    events.push_back("renamed " + describe(error));
  }
  void MyPeripheralDidReceiveMemoryAddress(TavroMyPeripheral&, const ble::Bytes& address, std::int16_t length,
                                           const ble::Bytes& data) override {
    events.push_back("memory " + platform::bytes::hexEncode(address) + " " + std::to_string(length) + " " +
                     platform::bytes::hexEncode(data));
  }
  void MyPeripheralDidWriteMemoryAddress(TavroMyPeripheral&, const Error& error) override {
    events.push_back("wrote memory " + describe(error));
  }
  // An empty error gives "ok"; otherwise the line is domain, code and description, for example
  // "Write Memory Address fail! -3 Write to Xmemory fail!". A missing description leaves the text
  // after the code empty.
  static std::string describe(const Error& error) {
    if (!error) return "ok";
    return error->domain() + " " + std::to_string(error->code()) + " " + error->localizedDescription().value_or("");
  }
  std::uint32_t implemented = kAllCallbacks;
  std::vector<std::string> events;
};

class TavroMyPeripheralTest : public TavroModuleTest {
 protected:
  void SetUp() override {
    // Has to come first: it connects the peripheral and discovers the characteristics that the
    // setters below look up.
    TavroModuleTest::SetUp();
    wrapper->setPeripheral(peripheral);
    wrapper->setAdvName(module->name().value_or(""));
    wrapper->setAirPatchChar(characteristic(TavroBleModule::kAirPatch));
    wrapper->setConnectionParameterChar(characteristic(TavroBleModule::kConnectionParameter));
    wrapper->setTransparentDataWriteChar(characteristic(TavroBleModule::kWrite));
    wrapper->setTransparentDataReadChar(characteristic(TavroBleModule::kNotify));
    wrapper->setProprietaryDelegate(delegate);
    // The recorder keeps the hook, so a strong pointer in it would hold the wrapper for as long as
    // the recorder lives. With the weak one, a value that arrives after the wrapper is gone is
    // dropped.
    std::weak_ptr<TavroMyPeripheral> weak = wrapper;
    recorder->onValue = [weak](const std::shared_ptr<ble::Characteristic>& c, const ble::Bytes& value) {
      auto self = weak.lock();
      if (!self) return;
      const std::string uuid = ble::normalizeUUID(c->uuid());
      // Values go to the wrapper from these two characteristics only. A value on the transparent
      // read characteristic stays in the recorder's list.
      if (uuid == ble::normalizeUUID(TavroBleModule::kAirPatch)) self->updateAirPatchEvent(value);
      if (uuid == ble::normalizeUUID(TavroBleModule::kConnectionParameter)) self->connectionParameterValue(value);
    };
  }
  std::shared_ptr<TavroMyPeripheral> wrapper = std::make_shared<TavroMyPeripheral>();
  std::shared_ptr<ProprietaryRecorder> delegate = std::make_shared<ProprietaryRecorder>();
};

// The record is a lead byte, then minimum interval, maximum interval, latency and timeout, each
// two bytes with the low byte first. Intervals count 1.25 ms and timeouts 10 ms: 30 ms is 24
// (0x18) and 1000 ms is 100 (0x64). The minimum lies 16 units below the maximum, so 24 gives 8 and
// 1600 gives 1584 (0x0630). In the first case the wished latency of 10 is lowered to 4.
TEST_F(TavroMyPeripheralTest, ConnectionParameterRequestsAreEncodedAsTheModuleReadsThem) {
  struct Case {
    std::uint16_t interval, timeout, latency;
    ble::Bytes record;
  };
  const Case cases[] = {
      {30, 1000, 10, {0xFF, 0x08, 0x00, 0x18, 0x00, 0x04, 0x00, 0x64, 0x00}},
      {2000, 6000, 0, {0xFF, 0x30, 0x06, 0x40, 0x06, 0x00, 0x00, 0x58, 0x02}},
      {30, 1000, 2, {0xFF, 0x08, 0x00, 0x18, 0x00, 0x02, 0x00, 0x64, 0x00}},  // the wished latency is smaller
  };
  for (const auto& c : cases) {
    // An accepted request leaves its wrapper busy and the next one would be refused, so each case
    // gets a wrapper of its own on the same peripheral.
    auto fresh = std::make_shared<TavroMyPeripheral>();
    fresh->setPeripheral(peripheral);
    fresh->setConnectionParameterChar(characteristic(TavroBleModule::kConnectionParameter));
    // The module's list grows over the cases, so the number of writes is compared with the count
    // taken before the request.
    const std::size_t before = writesTo(TavroBleModule::kConnectionParameter).size();
    EXPECT_FALSE(fresh->setMaxConnectionInterval(c.interval, c.timeout, c.latency).has_value());
    env.runUntilIdle();
    const auto writes = writesTo(TavroBleModule::kConnectionParameter);
    ASSERT_EQ(writes.size(), before + 1);
    EXPECT_EQ(writes.back(), c.record) << c.interval << " " << c.timeout;
    // The loop has run but the clock has not moved, so the read-back half a second later is still
    // to come and the request stays open.
    EXPECT_EQ(fresh->updateConnectionParameterStep(), 1);
    EXPECT_EQ(fresh->backupConnectionParameter().status, 1) << "an update is under way";
  }
}

TEST_F(TavroMyPeripheralTest, RefusedConnectionParameterRequestsWriteNothing) {
  struct Case {
    std::uint16_t interval, timeout;
    int code;
    std::string domain;
  };
  // The values lie one step outside each limit. In the last row 599 is below three times 200. The
  // second row breaks that rule too, as three times 2001 is 6003, yet it must report -2: the range
  // of the interval is checked first.
  const Case cases[] = {
      {19, 1000, -1, "Max Connection Interval must not be less than 20 ms!"},
      {2001, 6000, -2, "Max Connection Interval must be less than 2000 ms!"},
      {30, 499, -3, "Connection Timeout must not be less than 500 ms!"},
      {30, 6001, -4, "Connection Timeout must be less than 6000 ms!"},
      {200, 599, -4, "Connection Timeout must greater than three times Max Connection Interval!"},
  };
  // Two refusals share the code -4, so the domain is what tells them apart. The same text is
  // expected as the description.
  for (const auto& c : cases) {
    auto error = wrapper->setMaxConnectionInterval(c.interval, c.timeout, 0);
    ASSERT_TRUE(error.has_value()) << c.interval << " " << c.timeout;
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->domain(), c.domain);
    EXPECT_EQ(error->localizedDescription(), c.domain);
  }
  // A wrapper without any characteristic refuses valid numbers as well, and does so through the
  // returned error.
  auto bare = std::make_shared<TavroMyPeripheral>();
  auto missing = bare->setMaxConnectionInterval(30, 1000, 0);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->domain(), "Can't get the characteristic!");
  // Refusals are returned at once while writes wait for the loop. Running it here proves that
  // nothing was queued behind a refusal.
  env.runUntilIdle();
  EXPECT_TRUE(writesTo(TavroBleModule::kConnectionParameter).empty());
  EXPECT_EQ(wrapper->backupConnectionParameter().status, 0);

  // The loop is not run between the two calls, so the first request is still open when the second
  // arrives. The busy refusal has the same code as a too short interval, so the domain is checked
  // as well.
  ASSERT_FALSE(wrapper->setMaxConnectionInterval(30, 1000, 0).has_value());
  auto busy = wrapper->setMaxConnectionInterval(30, 1000, 0);
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(busy->domain(), "Last operation does not complete yet!");
  EXPECT_EQ(busy->code(), -1);
}

TEST_F(TavroMyPeripheralTest, TheReadBackReportsWhetherTheModuleTookTheNewParameters) {
  wrapper->checkIsAllowUpdateConnectionParameter();
  env.runUntilIdle();
  // The answer to the check arrives as a value on the connection parameter characteristic and
  // passes through the onValue hook to the delegate.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"allow YES"}));
  delegate->events.clear();

  // The module reports the update under way until its status turns 0.
  module->setUpdateNeverDone(true);
  ASSERT_FALSE(wrapper->setMaxConnectionInterval(30, 1000, 10).has_value());
  // Two steps of half a second give the read-back timer two turns. While the module says busy, the
  // wrapper reads again and tells the delegate nothing.
  env.advance(0.5);
  env.advance(0.5);
  EXPECT_TRUE(delegate->events.empty());
  const std::size_t readsWhileBusy = recorder->values.size();
  EXPECT_GE(readsWhileBusy, 2u) << "read again every 0.5 s";

  // The first byte is the status, now 0 for done. The rest decodes to 24 units of 1.25 ms, latency
  // 4 and 100 units of 10 ms, which the delegate gets as 30, 1000 and 4.
  module->setConnectionParameters({0x00, 0x08, 0x00, 0x18, 0x00, 0x04, 0x00, 0x64, 0x00});
  env.advance(0.5);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"parameters YES 30 1000 4"}));
  // The backup keeps the interval in the module's units, 24, while the delegate was given
  // milliseconds.
  EXPECT_EQ(wrapper->backupConnectionParameter().maxInterval, 24);
  EXPECT_EQ(wrapper->backupConnectionParameter().status, 0);

  // The same parameters again: the module kept what it had.
  delegate->events.clear();
  module->setUpdateNeverDone(false);
  // The same request now finds the values the wrapper already holds in its backup, so the
  // read-back reports NO with the same numbers.
  ASSERT_FALSE(wrapper->setMaxConnectionInterval(30, 1000, 10).has_value());
  env.advance(0.5);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"parameters NO 30 1000 4"}));
}

// A command is its code, the address high byte first, a length byte and the data: 0x4833 goes out
// as 48 33. Four calls cause a single MP enable, and the commands follow in the order of the
// calls.
TEST_F(TavroMyPeripheralTest, VendorCommandsSendMPEnableFirstAndWriteAddressesHighByteFirst) {
  const std::uint8_t data[] = {0x00, 0x17};
  wrapper->writeMemoryValue(0x4833, 2, data);
  std::uint8_t twenty[20] = {};
  // Counting from 1 makes every byte differ from its neighbours and from zero, so the comparison
  // shows which bytes were sent.
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<std::uint8_t>(i + 1);
  wrapper->writeE2promValue(0x000B, 20, twenty);
  wrapper->readMemoryValue(0x4833, 2);
  wrapper->readE2promValue(0x0100, 4);
  env.runUntilIdle();
  // Twenty bytes were asked for, but the write carries 16 and its length byte says 0x10; the
  // values 17 to 20 are left out.
  ble::Bytes sixteen{0x0B, 0x00, 0x0B, 0x10};
  sixteen.insert(sixteen.end(), twenty, twenty + 16);
  EXPECT_EQ(writesTo(TavroBleModule::kAirPatch),
            (std::vector<ble::Bytes>{{0x03},
                                     {0x09, 0x48, 0x33, 0x02, 0x00, 0x17},
                                     sixteen,
                                     {0x08, 0x48, 0x33, 0x02},
                                     {0x0A, 0x01, 0x00, 0x04}}));
  // The two memory commands report to the delegate and the two E2PROM commands do not. The read
  // returns 0017 because the write before it stored those bytes in the module.
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"wrote memory ok", "memory 4833 2 0017"}));
}

TEST_F(TavroMyPeripheralTest, VendorRepliesReachTheDelegateByCommandAndStatus) {
  struct Case {
    ble::Bytes reply;
    std::vector<std::string> events;
  };
  // A reply is status, command, then for a memory read the address, a length byte and the data.
  // The fourth row promises 4 bytes but brings 2, and the last has no command byte; both are
  // dropped without a call. A failed memory read is silent too, unlike a failed memory write.
  const Case cases[] = {
      {{0x00, 0x09}, {"wrote memory ok"}},
      {{0x01, 0x09}, {"wrote memory Write Memory Address fail! -3 Write to Xmemory fail!"}},
      {{0x00, 0x08, 0x48, 0x33, 0x02, 0xAB, 0xCD}, {"memory 4833 2 abcd"}},
      {{0x00, 0x08, 0x48, 0x33, 0x04, 0xAB, 0xCD}, {}},  // shorter than its length byte says
      {{0x01, 0x08, 0x48, 0x33, 0x00}, {}},
      {{0x00, 0x0A, 0x00, 0x0B, 0x01, 0x41}, {}},
      {{0x00, 0x24, 0x00, 0xF7, 0x05}, {}},
      {{0x00, 0x0B}, {}},  // no rename in progress
      {{0x00}, {}},
  };
  for (const auto& c : cases) {
    delegate->events.clear();
    // The replies are handed in directly, without the radio, so each row is judged alone and no
    // command has to be outstanding.
    wrapper->updateAirPatchEvent(c.reply);
    EXPECT_EQ(delegate->events, c.events) << platform::bytes::hexEncode(c.reply);
  }
  EXPECT_EQ(wrapper->transmit()->credit(), ReliableBurstData::kNoCreditMode) << "credit mode is never entered";

  // A delegate that does not answer to a method hears nothing.
  delegate->events.clear();
  delegate->implemented = 0;
  wrapper->updateAirPatchEvent({0x00, 0x09});
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(TavroMyPeripheralTest, RenamingWaitsForMPEnableThenWritesTheE2promAndTheMemory) {
  wrapper->changePeripheralName("abc");
  // Nothing but MP enable until the module answers it.
  EXPECT_EQ(writesTo(TavroBleModule::kAirPatch).size(), 0u) << "writes go out on the next turn";
  // Has to be set before the loop runs, because the queued MP enable goes out and is answered in
  // that run.
  module->failVendorCommand(0x03, 0x01);
  env.runUntilIdle();
  EXPECT_EQ(writesTo(TavroBleModule::kAirPatch), (std::vector<ble::Bytes>{{0x03}}));
  EXPECT_EQ(wrapper->queuedTaskCount(), 1u) << "a failed MP enable leaves the task queued";

  // The next successful MP-enable reply releases it.
  wrapper->sendVendorMPEnable();
  env.runUntilIdle();
  ble::Bytes name{'a', 'b', 'c'};
  // The name always fills 16 bytes: "abc" is followed by 13 zeros. Both writes carry this block,
  // first to E2PROM address 0x000B and then to memory address 0x4E0B.
  name.resize(16, 0);
  ble::Bytes e2prom{0x0B, 0x00, 0x0B, 0x10};
  e2prom.insert(e2prom.end(), name.begin(), name.end());
  ble::Bytes memory{0x09, 0x4E, 0x0B, 0x10};
  memory.insert(memory.end(), name.begin(), name.end());
  EXPECT_EQ(writesTo(TavroBleModule::kAirPatch), (std::vector<ble::Bytes>{{0x03}, {0x03}, e2prom, memory}));
  // The name kept in the wrapper is filled up to 16 characters with spaces, not with the zeros
  // that were written.
  EXPECT_EQ(wrapper->deviceName(), "abc" + std::string(13, ' '));
  EXPECT_EQ(wrapper->airPatchAction(), TavroMyPeripheral::kRenameInMemory);
  // Two writes were answered, but the delegate hears once, after the second.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"renamed ok"}));
}

// The limit is counted in bytes, but the cut falls between characters. Each of these Chinese
// characters takes three bytes in UTF-8: five make 15 and a sixth would end at 18, so one zero
// fills the last place. An empty name writes 16 zeros.
TEST_F(TavroMyPeripheralTest, RenamingCopiesWholeCharactersUpToSixteenBytes) {
  struct Case {
    std::string name;
    std::string written;  // the name bytes before the zero padding
  };
  const Case cases[] = {
      {"读卡器一号", "读卡器一号"},            // 15 bytes
      {"读卡器一号二", "读卡器一号"},          // the sixth character would not fit whole
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},  // 20 characters: the first 16
      {"", ""},
  };
  // With MP enable already answered, every rename below goes straight to its two writes.
  wrapper->sendVendorMPEnable();
  env.runUntilIdle();
  for (const auto& c : cases) {
    wrapper->changePeripheralName(c.name);
    env.runUntilIdle();
    const auto writes = writesTo(TavroBleModule::kAirPatch);
    // Guards the index below, as size() - 2 would wrap round on a shorter list.
    ASSERT_GE(writes.size(), 2u);
    ble::Bytes expected(c.written.begin(), c.written.end());
    expected.resize(16, 0);
    // A rename ends with the E2PROM write followed by the memory write, so the last but one is the
    // E2PROM write. Its first four bytes are command, address and length.
    const ble::Bytes& e2prom = writes[writes.size() - 2];
    ASSERT_EQ(e2prom.size(), 20u);
    EXPECT_EQ(ble::Bytes(e2prom.begin() + 4, e2prom.end()), expected) << c.name;
    // Compares the front part alone, because the stored name is longer than the text when it has
    // been padded.
    EXPECT_EQ(wrapper->deviceName().substr(0, c.written.size()), c.written);
  }
}

// The code tells which of the two writes failed: -2 for the E2PROM and -3 for the memory. After
// the first failure the memory write is not sent by itself, so the rename ends with one report.
TEST_F(TavroMyPeripheralTest, AFailedE2promWriteEndsTheRename) {
  wrapper->sendVendorMPEnable();
  env.runUntilIdle();
  module->failVendorCommand(0x0B, 0x02);
  wrapper->changePeripheralName("abc");
  env.runUntilIdle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{
                                  "renamed Change peripheral name fail! -2 Write device name to EEPROM fail!"}));
  // The failure has to be in place before the queue is released, since the reply is produced in
  // the next run of the loop.
  module->failVendorCommand(0x09, 0x02);
  delegate->events.clear();
  wrapper->checkQueuedTask();  // the memory write still queued
  env.runUntilIdle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{
                                  "renamed Change peripheral name fail! -3 Write device name to Xmemory fail!"}));
}

TEST_F(TavroMyPeripheralTest, TransparentWritesFollowTheCharacteristicsProperties) {
  // The result is 0 here and also for a real write of kind 0, so the return value does not tell
  // whether something was sent. The module's list of writes does.
  EXPECT_EQ(wrapper->sendTransparentData({0x01}, 0), 0) << "nothing is sent before the service is found";
  env.runUntilIdle();
  EXPECT_TRUE(writesTo(TavroBleModule::kWrite).empty());

  wrapper->setCanSendData(true);
  EXPECT_EQ(wrapper->sendTransparentData({0x01}, 0), 0);  // Write: with response
  EXPECT_EQ(wrapper->sendTransparentData({0x02}, 1), 1);  // without response: through the burst writer
  EXPECT_EQ(wrapper->sendTransparentData({0x03}, 2), 2);
  env.runUntilIdle();
  std::vector<bool> withResponse;
  // Takes the writes on every characteristic, which works because the set-up and this test send
  // nothing but the three transparent writes.
  for (const auto& w : module->writes()) withResponse.push_back(w.withResponse);
  EXPECT_EQ(writesTo(TavroBleModule::kWrite), (std::vector<ble::Bytes>{{0x01}, {0x02}, {0x03}}));
  // The burst writer is in its first mode: with response.
  EXPECT_EQ(withResponse, (std::vector<bool>{true, true, false}));

  wrapper->setTransDataNotification(true);
  env.runUntilIdle();
  EXPECT_TRUE(module->isSubscribed(TavroBleModule::kNotify));
}

}  // namespace
