// The Tavro Bluetooth command API against the simulated module and its
// reader: searches, commands and their reply timers, the reports of the
// replies, the commands of this API alone, the CA-key download and printing.
#include "readers/second_vendor/bluetooth/tavro_communication_manager_base.h"

#include <gtest/gtest.h>

#include "platform/foundation/timer.h"
#include "tests/readers/second_vendor/bluetooth/tavro_ble_test_support.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/orin_test.h"

namespace {

using sim::TavroBleModule;
using sim::TavroBleReader;
using tavro_ble_test::Background;
using tavro_ble_test::hx;
using tavro_ble_test::RecordingCallback;
using Events = std::vector<std::string>;

// Each test drives the same loop: a command goes out through api, env.runUntilIdle() or
// env.advance() lets the simulated module answer or the reply timer run out, and the outcome is
// read from callback's events and from what the module's reader heard. Most expectations compare
// the whole event list, so an extra report fails a test as surely as a missing one.
class CommandApiTest : public OrinTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's, which dates the transactions

 protected:
  void SetUp() override {
    api->setCommunication(callback);
    // Work queued by setCommunication runs here, before the test body starts.
    env.runUntilIdle();
  }

  // The module in range, found and its link open.
  void connect() {
    module->switchOn();
    api->searchDevices(callback, 15000);
    env.advance(0.5);
    ASSERT_EQ(callback->found().size(), 1u);
    // openDevice blocks until the link is open, so it runs on a worker while this thread moves the
    // clock. The result stays an empty optional until the call returns, so comparing it with 0
    // fails both for an open still pending and for a non-zero code.
    Background<int> opening([this] { return api->openDevice(callback->found()[0], callback, 15000); });
    env.advance(1.0);
    env.runUntilIdle();
    ASSERT_EQ(opening.result(), 0);
    ASSERT_TRUE(api->isConnected());
    // Drops the events and records of the search and the opening, so a test's first event is its
    // own. The found devices are kept by clear().
    callback->clear();
  }

  // The reader still hears and lists commands, but no reply comes back, which leaves the reply
  // timer to run its full length.
  void silence() {
    TavroBleModule::Faults faults;
    faults.silent = true;
    module->setFaults(faults);
  }

  // The length is clamped so that data shorter than two bytes gives a shorter result and a failed
  // comparison, not a read past the end.
  static tavro::Bytes first2(const tavro::Bytes& bytes) {
    return tavro::Bytes(bytes.begin(), bytes.begin() + std::min<long>(2, static_cast<long>(bytes.size())));
  }

  // The commands the reader heard.
  std::vector<TavroBleReader::Command> heard() const { return module->reader().commands(); }

  std::shared_ptr<TavroCommunicationManagerBase> api = TavroCommunicationManagerBase::getInstance();
  // connect() hands this one object over both as search listener and as callback, so search and
  // command events land in one list, in the order they came.
  std::shared_ptr<RecordingCallback> callback = std::make_shared<RecordingCallback>();
  std::shared_ptr<TavroBleModule> module = TavroBleModule::create();
};

// The milliseconds are cut to whole seconds, not rounded: 1500 ends after 1 s, and 999 becomes 0
// and ends with no clock time at all. The longer searches are checked 0.1 s before their end and
// again at it.
TEST_F(CommandApiTest, SearchesEndAfterTheirWholeSeconds) {
  module->switchOn();
  struct Case {
    std::int64_t ms;
    double endsAfter;
  };
  for (const Case& c : {Case{15000, 15}, Case{1500, 1}, Case{999, 0}}) {
    callback->clear();
    api->searchDevices(callback, c.ms);
    if (c.endsAfter > 0) {
      env.advance(c.endsAfter - 0.1);
      EXPECT_FALSE(callback->saw("discoverComplete")) << c.ms;
      env.advance(0.1);
    } else {
      env.runUntilIdle();
    }
    EXPECT_EQ(callback->events(), Events{"discoverComplete"}) << c.ms;
    EXPECT_FALSE(api->searchTimer());
  }
  // The search that ended at once never scans: nothing is found later.
  const std::size_t found = callback->found().size();
  env.advance(1.0);
  // clear() leaves the found list alone, so the test compares its length before and after instead
  // of expecting it to be empty.
  EXPECT_EQ(callback->found().size(), found);
}

// The reply timer runs five seconds longer than the time-out sent to the reader: 4 gives 9 and 60
// gives 65. The link is given the same span in milliseconds, 9000.
TEST_F(CommandApiTest, EachCommandArmsAReplyTimerOfItsTimeOutAndFive) {
  connect();
  silence();
  api->Request_GetKsn();
  env.runUntilIdle();
  ASSERT_FALSE(heard().empty());
  EXPECT_EQ(heard().back().commandClass, 0x0002u);
  EXPECT_EQ(heard().back().timeout, 4u) << "\"000200040000\"";
  auto timer = api->itTimer();
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->interval(), 9);
  EXPECT_EQ(api->link()->lastSendTimeout(), 9000);
  std::vector<tavro::Bytes> written;
  // The module records writes to every characteristic, so only those to the command characteristic
  // are kept; UUIDs are normalized first because the two sides may spell them differently.
  for (const auto& w : module->writes()) {
    if (ble::normalizeUUID(w.characteristic) == ble::normalizeUUID(TavroBleModule::kWrite)) written.push_back(w.data);
  }
  ASSERT_FALSE(written.empty());
  // 00 06 counts the six bytes after it, 00 02 00 04 00 00, in which 00 02 is the class and 04 the
  // time-out.
  EXPECT_EQ(written.back(), hx("4D 00 06 00 02 00 04 00 00 4D"));
  // A second command before the reply: only its timer runs.
  api->Request_GetCardNo(60);
  env.runUntilIdle();
  // The first timer must be cancelled, not just replaced: left running, it would report a time-out
  // at 9 s, and the list would not be empty at 64.9 s.
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(api->itTimer()->interval(), 65);
  env.advance(64.9);
  EXPECT_TRUE(callback->events().empty());
  env.advance(0.1);
  EXPECT_EQ(callback->events(), Events{"dataArrive none -3"});

  // Reader kind 5 hears onTimeout instead.
  callback->clear();
  api->setDeviceKind(5);
  api->Request_VT();
  // The module is still silent, so this is 4 + 5 seconds again; only the form of the report
  // changes with the kind.
  env.advance(9);
  EXPECT_EQ(callback->events(), Events{"onTimeout"});
}

TEST_F(CommandApiTest, FaultsOfTheReadersAnswers) {
  connect();
  struct Case {
    const char* name;
    TavroBleModule::Faults faults;
    // Each number is a further step of the clock, added to those before it: 8.9 then 0.1 checks at
    // 8.9 s and at 9.0 s. The events are all those heard since the command, not just the new ones.
    std::vector<std::pair<double, Events>> after;  // seconds from the command, and what was heard by then
  };
  // Starts from default faults and lets the caller's lambda change one, so each case differs from
  // a sound reader in a single way.
  auto faults = [](auto set) {
    TavroBleModule::Faults f;
    set(f);
    return f;
  };
  const Events reply = {"dataArrive 0280 status=0"};
  const Events timedOut = {"dataArrive none -3"};
  const Case cases[] = {
      {"a first value of one byte, then two", faults([](auto& f) { f.split = {1, 2}; }), {{0, reply}}},
      {"values of three bytes", faults([](auto& f) { f.split = {3, 3, 3, 3, 3, 3, 3, 3}; }), {{0, reply}}},
      {"a wrong check byte", faults([](auto& f) { f.badCheckByte = true; }), {{8.9, {}}, {0.1, timedOut}}},
      {"a byte past the frame", faults([](auto& f) { f.overlongValue = true; }), {{8.9, {}}, {0.1, timedOut}}},
      {"late, within the time-out", faults([](auto& f) { f.lateBy = 5; }), {{4.9, {}}, {0.1, reply}}},
      {"later than the time-out", faults([](auto& f) { f.lateBy = 10; }),
       {{9, timedOut}, {1, {"dataArrive none -3", "dataArrive 0280 status=0"}}}},
  };
  // A damaged frame is dropped without a report and does not stop the timer, so its cases end in
  // the time-out at 9 s. A reply at 10 s comes after the time-out and is still delivered, which
  // leaves both events in the list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    callback->clear();
    module->setFaults(c.faults);
    api->Request_GetExtKsn();
    for (const auto& [seconds, events] : c.after) {
      env.advance(seconds);
      EXPECT_EQ(callback->events(), events);
    }
    module->setFaults({});
  }
}

TEST_F(CommandApiTest, AReplyTimerArmedOnAWorkerRunsOnTheMainRunLoop) {
  connect();
  silence();
  // The timer has to be armed on the main run loop even when the command is sent from elsewhere;
  // on the worker's own loop it would not fire and no time-out would be heard.
  Background<bool> sending([this] {
    api->getTerminalType();
    return true;
  });
  env.runUntilIdle();
  // The command has returned before the clock moves, so sending does not wait for the reply.
  ASSERT_EQ(sending.result(), true);
  env.advance(8);
  EXPECT_EQ(callback->events(), Events{"dataArrive none -3"}) << "the worker's run loop does not turn";
}

TEST_F(CommandApiTest, RepliesReachTheCallbackAndEndTheTimer) {
  connect();
  api->Request_GetExtKsn();
  env.runUntilIdle();
  EXPECT_FALSE(api->itTimer());
  ASSERT_EQ(callback->events(), Events{"dataArrive 0280 status=0"});
  const TavroResult r = callback->records().at(0);
  EXPECT_EQ(tavro_ble_test::fieldHex(r.psamNo, r.psamNoLen), "123456789abcdef0");

  // Terminal information: the kind at once, then the record.
  callback->clear();
  api->getTerminalType();
  env.runUntilIdle();
  EXPECT_EQ(callback->events(), (Events{"onDeviceKind 15", "dataArrive 091b status=0"}));
  const TavroResult info = callback->records().at(0);
  EXPECT_EQ(tavro_ble_test::fieldHex(info.ksn, info.ksnLen), "54561700000000002401");
  // Four flags of 1 each add up to 4, so one key reported as not loaded fails the check.
  EXPECT_EQ(info.masterKeyLoaded + info.pinKeyLoaded + info.dataKeyLoaded + info.macKeyLoaded, 4);
}

TEST_F(CommandApiTest, EveryCommandReachesTheReaderWithItsClassAndTimeOut) {
  connect();
  const tavro::Bytes r = hx("11 22 33");
  const tavro::Bytes d = hx("01 02 03 04 05 06 07 08");
  struct Case {
    // Each row takes the api as an argument, and the rows with data capture r and d by reference;
    // both outlive the loop that calls them.
    std::function<void(TavroCommunicationManagerBase&)> send;
    unsigned cls, sub, timeout;
  };
  const Case cases[] = {
      {[](auto& a) { a.Request_GetRandom(8); }, 0x0002, 0x02, 4},
      {[](auto& a) { a.Request_VT(); }, 0x0002, 0x12, 4},
      {[](auto& a) { a.Request_Exit(); }, 0x0009, 0x07, 4},
      {[](auto& a) { a.Request_BatLevel(); }, 0x0009, 0x08, 4},
      {[](auto& a) { a.Request_PrtState(); }, 0x000B, 0x00, 4},
      {[](auto& a) { a.Request_ReTrans(); }, 0x0009, 0x09, 4},
      {[](auto& a) { a.Request_GetTrackPlaintext(20); }, 0x0003, 0x01, 20},
      {[&](auto& a) { a.Request_ReNewVT(r, 3, r, 3); }, 0x0002, 0x11, 4},
      {[&](auto& a) { a.Request_GetDes(1, 1, r, 3, 12); }, 0x0002, 0x07, 12},
      {[&](auto& a) { a.Request_GetPin(1, 1, r, 3, r, 3, d, 8, 40); }, 0x0002, 0x05, 40},
      {[&](auto& a) { a.Request_GetMac(1, 1, r, 3, d, 8); }, 0x0002, 0x06, 4},
      {[&](auto& a) { a.Request_CheckMac(1, 1, r, 3, d, 8); }, 0x0002, 0x06, 4},
      {[&](auto& a) { a.Request_CheckMac2(1, 1, r, 3, d, 8, d, 8); }, 0x0002, 0x06, 4},
      {[&](auto& a) { a.Request_CheckMacEx(1, 1, r, 3, d, 8, d, 8); }, 0x0002, 0x06, 4},
      {[&](auto& a) { a.Get_Userinput(1, 30, 4, 6, 1, r, 3, r, 3); }, 0x0002, 0x87, 30},
      {[&](auto& a) { a.Request_ReNewKey(0, d, 8, {}, 0, {}, 0); }, 0x0002, 0x10, 4},
      {[&](auto& a) { a.Request_ExtCtrlConOper(2, 1, 1, 1, 31, r, 3, r, 3, d, 8, 60); }, 0x0002, 0x93, 60},
      {[&](auto& a) { a.Request_ConOper(1, r, 3, r, 3, d, 8, 50); }, 0x0002, 0x08, 50},
      {[&](auto& a) { a.Request_ExtConOper(1, r, 3, r, 3, d, 8, 50); }, 0x0002, 0x88, 50},
      {[&](auto& a) { a.Request_DataEnc(1, 10, 0, r, 3, d, 8); }, 0x0002, 0x04, 10},
      {[](auto& a) { a.display("请刷卡", 5); }, 0x000D, 0x00, 5},
      {[&](auto& a) { a.Request_PrtData(1, 1, 1, d, 8); }, 0x000B, 0x01, 25},
      {[&](auto& a) { a.Request_ThroughOrders(1, 2, d, 8, 15); }, 0x0002, 0xFF, 15},
      {[&](auto& a) { a.secondIssuance(0x9100, d, 8, 20); }, 0x0009, 0x23, 20},
  };
  for (const auto& c : cases) {
    const std::size_t before = heard().size();
    c.send(*api);
    env.runUntilIdle();
    // Stops the test if a row sent nothing or sent twice; otherwise heard().back() could be the
    // command of the row before.
    ASSERT_EQ(heard().size(), before + 1) << std::hex << c.cls << " " << c.sub;
    const auto sent = heard().back();
    EXPECT_EQ((std::vector<unsigned>{sent.commandClass, sent.sub, sent.timeout}),
              (std::vector<unsigned>{c.cls, c.sub, c.timeout}));
  }
  // The mode is the first argument of Request_ExtCtrlConOper, and the rows sent after it leave it
  // in place.
  EXPECT_EQ(api->extCtrlMode(), 2);
}

TEST_F(CommandApiTest, TheMasterKeyCommandsOfThisApi) {
  connect();
  // One key: 01 (one key), 00 (its index), n, the bytes.
  const tavro::Bytes key = hx("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 01 02 03 04");
  api->Request_ReNewTMK(key, 20, 10);
  // A list: the count, then per key its index and its text's length as two
  // decimal digits each, read as hex, and the key.
  const std::string keyText = "0123456789ABCDEF0123456789ABCDEF";
  // The length is that of the text, not of the key: 32 characters are written "32" and read as the
  // byte 0x32. With the count and the index that makes 3 bytes, and the 16 key bytes bring the
  // data to 19.
  api->Request_ReNewTMK2({1}, {keyText}, 10);
  // Lists of different counts: the indexes count.
  api->Request_ReNewTMK2({1, 2}, {keyText}, 10);
  env.runUntilIdle();
  const auto commands = heard();
  // Exactly three also shows that connecting leaves no command of its own in the reader's list.
  ASSERT_EQ(commands.size(), 3u);
  for (const auto& c : commands) {
    EXPECT_EQ(c.commandClass, 0x0009u);
    EXPECT_EQ(c.sub, 0x26u);
    EXPECT_EQ(c.timeout, 10u);
  }
  tavro::Bytes one = hx("01 00 14");
  one.insert(one.end(), key.begin(), key.end());
  EXPECT_EQ(commands[0].data, one);
  tavro::Bytes two = hx("01 01 32");
  const tavro::Bytes keyBytes = tavro::hexToBytes(keyText);
  two.insert(two.end(), keyBytes.begin(), keyBytes.end());
  EXPECT_EQ(commands[1].data, two);
  EXPECT_EQ(commands[1].data.size(), 19u);
  // The count is 02 from the two indexes. The second index has no text, so it is sent as 02 with
  // length 00 and no key bytes.
  tavro::Bytes uneven = hx("02 01 32");
  uneven.insert(uneven.end(), keyBytes.begin(), keyBytes.end());
  uneven.push_back(0x02);
  uneven.push_back(0x00);
  EXPECT_EQ(commands[2].data, uneven);
  EXPECT_EQ(callback->events(), (Events{"dataArrive 0926 status=0", "dataArrive 0926 status=0",
                                        "dataArrive 0926 status=0"}));
}

TEST_F(CommandApiTest, TheEmvCardCommandRecordsItsModeForTheReply) {
  connect();
  const std::array<std::uint8_t, 4> control = {0x42, 0x3A, 0x77, 0x00};
  const tavro::Bytes random = hx("12 34 56");
  const tavro::Bytes cash = {'2', '5', '0', '0'};
  const std::string order = "2024050600000001";
  const Transactioninfo info;
  api->stat_RezUzovar(1, 1, 1, 1, control, random, 3, cash, 4, tavro::Bytes(order.begin(), order.end()), 16, 30, info);
  env.runUntilIdle();
  EXPECT_EQ(api->emvMode(), 1);
  // The reader's acceptance is reported as a wait for the card, not as a dataArrive; the record
  // follows only after the swipe.
  EXPECT_EQ(callback->events(), Events{"onWaitingForCardSwipe"});
  auto request = module->reader().lastCardRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->control, hx("42 3A 77 00"));
  ASSERT_EQ(request->dateTime.size(), 7u);
  // 2024-05-06, 10 o'clock in the fixture's time zone. Only the first five bytes are compared,
  // leaving out the last two.
  EXPECT_EQ(tavro::Bytes(request->dateTime.begin(), request->dateTime.begin() + 5), hx("20 24 05 06 10"))
      << "the date and time in 7 BCD bytes";
  EXPECT_EQ(request->amount, "2500");
  EXPECT_EQ(std::string(request->order.begin(), request->order.end()), order);
  // Tag 9A is the EMV transaction date, YYMMDD, so the century byte 20 is gone.
  EXPECT_EQ(request->transaction.at("9A"), hx("24 05 06"));
  // The reader took the command: its silence is timed anew, for as long.
  auto timer = api->itTimer();
  ASSERT_TRUE(timer) << "the reader still owes the card";
  // The command's 30 seconds plus five, counted again from the reader's acceptance.
  EXPECT_EQ(timer->interval(), 35);

  module->swipe("6222021234567890", "2512");
  env.runUntilIdle();
  EXPECT_FALSE(api->itTimer()) << "the card ended the wait";
  ASSERT_EQ(callback->events().back(), "dataArrive 02a0 status=0");
  const TavroResult r = callback->records().back();
  EXPECT_EQ(tavro_ble_test::fieldHex(r.cardType, r.cardTypeLen), "00");
  EXPECT_EQ(r.trackEncryptionLen, 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.cardPlaintext), static_cast<std::size_t>(r.cardPlaintextLen)),
            "6222021234567890");
}

TEST_F(CommandApiTest, TheCaKeyDownloadSendsBothPagesAndEnds) {
  connect();
  api->publickeyRepair();
  // Set as soon as the call returns, before any page is answered; it falls again once the second
  // page is through.
  EXPECT_TRUE(api->caKeyUpdate());
  env.runUntilIdle();
  const auto pages = module->reader().keyPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(first2(pages[0]), hx("00 00")) << "page 0";
  EXPECT_EQ(first2(pages[1]), hx("00 01")) << "page 1";
  EXPECT_FALSE(api->caKeyUpdate());
  // The answers to the two pages give no dataArrive of their own; only the end of the download is
  // reported.
  EXPECT_EQ(callback->events(), Events{"didfinishICUpdate"});
}

TEST_F(CommandApiTest, PrintingSendsTheFirstPackageAndTheOthersWhenAsked) {
  connect();
  EXPECT_EQ(api->rmPrint2({std::string(201, 'x')}, 1), -1);
  EXPECT_EQ(api->rmPrint2(std::vector<std::string>(16, std::string(100, 'x')), 1), -1);
  env.runUntilIdle();
  // Both refusals return -1, yet the pair leaves a single event.
  EXPECT_EQ(callback->events(), Events{"dataArrive none -4"});
  EXPECT_EQ(api->rmPrint3(std::vector<std::string>(3, "xx" + std::string(98, 'y')), 2, 400), 0);
  env.runUntilIdle();
  ASSERT_EQ(api->printList().size(), 2u);
  ASSERT_EQ(heard().back().commandClass, 0x000Bu);
  // The first byte holds the package number in its high half and the package count in its low
  // half: 12 is 1 of 2, and 22 below is 2 of 2. The second byte is the number of copies.
  EXPECT_EQ(first2(heard().back().data), hx("12 02")) << "package 1 of 2, two copies";
  // A printing reader asks for package 2.
  const tavro::Bytes next = sim::TavroBleReader::replyFrame(0x0B, 0x01, 0x00, {0x22});
  // The frame is handed straight to the link, as if the connected peripheral had sent it, so the
  // package goes out on the reader's request and not on a new call of the api.
  api->link()->MyPeripheralDidReceiveTransparentData(*api->link()->connectedPeripheral(), next);
  env.advance(0.001);
  EXPECT_EQ(first2(heard().back().data), hx("22 02"));
}

TEST_F(CommandApiTest, KindFiveReportsTheKeySerialNumberAndTheCardOnTheMainThread) {
  connect();
  api->setDeviceKind(5);
  auto link = api->link();
  // Nine bytes of serial number, then the ASCII text "V1.0.00". Both reports carry the nine bytes
  // as hex; the recorder keeps only the first entry of the list.
  const tavro::Bytes ksn =
      sim::TavroBleReader::replyFrame(0x02, 0x00, 0x00, hx("01 02 03 04 05 06 07 08 09 56 31 2E 30 2E 30 30"));
  link->MyPeripheralDidReceiveTransparentData(*link->connectedPeripheral(), ksn);
  env.runUntilIdle();
  EXPECT_EQ(callback->events(),
            (Events{"onGetKsnCompleted 010203040506070809", "onGetKsnAndVersionCompleted 010203040506070809"}));
  callback->clear();
  // 08, 04 and 03 each stand just before a field of that many bytes: 11 to 88, reported as the
  // tracks; the ASCII digits "6222", the card number; and aa bb cc, the serial number. The ASCII
  // "2512" between them is not in the recorded line.
  const tavro::Bytes card = sim::TavroBleReader::replyFrame(
      0x02, 0xA0, 0x00, hx("10 00 00 00 00 08 11 22 33 44 55 66 77 88 32 35 31 32 04 36 32 32 32 01 02 03 04 05 06 07 08 03 aa bb cc"));
  link->MyPeripheralDidReceiveTransparentData(*link->connectedPeripheral(), card);
  env.runUntilIdle();
  EXPECT_EQ(callback->events(), Events{"onDecodeCompleted d AABBCC 1122334455667788 6222 0"});
}

TEST_F(CommandApiTest, FixedAnswers) {
  EXPECT_EQ(TavroCommunicationManagerBase::GetSDKVerson(), "TavroBluetooth ver 5.10 2015-02-09");
  // No test step has set a kind or opened a device here, so this is the value before either.
  EXPECT_EQ(api->getDeviceKind(), -1);
  std::array<std::uint8_t, 8> psam{};
  std::array<std::uint8_t, 10> serial{};
  EXPECT_FALSE(api->GetExtKsnRetData(psam, serial)) << "the reply buffer is never filled";
  EXPECT_EQ(api->GetKsnRetData(), "");
  EXPECT_EQ(TavroCommunicationManagerBase::HexToBin1("0a0B"), hx("0A 0B"));
  // Offset 1 and length 2 skip the first byte and take the other two.
  EXPECT_EQ(TavroCommunicationManagerBase::BinToHex2(hx("01 02 03"), 1, 2), "0203");
  tavro::Bytes pin;
  const tavro::Bytes frame = sim::TavroBleReader::replyFrame(2, 5, 0, hx("AA BB"));
  // Takes a whole frame and returns the size of its data, with pin receiving only those two bytes
  // and none of the framing around them.
  EXPECT_EQ(TavroCommunicationManagerBase::GetEnPinData(frame, static_cast<int>(frame.size()), pin), 2);
  EXPECT_EQ(pin, hx("AA BB"));
}

}  // namespace
