// The facade's adapter for the Tavro audio readers, with the simulated
// reader in the jack.
#include "readers/second_vendor/audio/audio_tavro.h"

#include <gtest/gtest.h>

#include "platform/foundation/text.h"
#include "platform/ui/alert.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/second_vendor/audio/tavro_reply.h"
#include "server/models/model_qk_order.h"
#include "tests/readers/second_vendor/audio/tavro_test_support.h"
#include "tests/support/recording_reader_listener.h"

namespace {

using tavro::Bytes;
using tavro_test::hx;
using Reports = std::vector<std::string>;

constexpr const char* kPan = "6222021234567890";

// What a step of a table acts on.
struct Rig {
  // References to the fixture's objects for the length of one step. The rig is built after
  // detect(), which puts a new reader in place of the previous one.
  AudioTavro& adapter;
  sim::TavroAudioReader& reader;
  platform::TestEnvironment& env;
  const RecordingReaderListener& manager;
};

class AudioTavroTest : public OrinTest {
 protected:
  // Puts a fresh simulated reader of the given model into the jack and attaches the fixture's
  // listener to the audio adapter. No command is sent to learn the type; detect() does that.
  void plug(const std::string& model) {
    sim::TavroAudioReader::Link link;
    link.model = model;
    reader = std::make_shared<sim::TavroAudioReader>(link);
    reader->plugIn();
    // The registration has to come before the lookup, which finds the adapter through the facade
    // by its number.
    registerTavroAudioAdapter();
    adapter = std::dynamic_pointer_cast<AudioTavro>(readerAdapter(2));
    // A failed assertion in a helper leaves only the helper, so the calling test would go on with
    // a null adapter.
    ASSERT_TRUE(adapter);
    adapter->setListener(manager);
    env.runUntilIdle();
  }

  // The key serial number read that tells the model: 1 plain, else extended.
  void detect(const std::string& model) {
    plug(model);
    if (model == "1") {
      adapter->getKsn();
    } else {
      adapter->getExtKsn();
    }
    // Long enough for the command and its answer to cross the line. After it the adapter knows the
    // type: 1 for model "1", 2 for "2" and 3 for "17".
    env.advance(1.5);
    // Drops the key serial number report, so a test that compares the whole list sees just what
    // its own steps caused.
    manager->clear();
  }

  // Fills the shared order, from which the adapter takes the order number, log number and amount
  // for the card command. It must be called before getCardData().
  void order(const std::string& orderId, const std::string& transLogo, std::int64_t fen) {
    auto o = ModelQKOrder::shareModelOrder();
    o->setOrderId(orderId);
    o->setTransLogo(transLogo);
    o->setRealAmount(fen);
  }

  std::shared_ptr<RecordingReaderListener> manager = std::make_shared<RecordingReaderListener>();
  std::shared_ptr<sim::TavroAudioReader> reader;
  std::shared_ptr<AudioTavro> adapter;
};

TEST_F(AudioTavroTest, TheKeySerialNumberReadTellsTheModel) {
  struct Case {
    const char* model;
    const char* report;
  } cases[] = {
      // The hardware serial number's third byte 0x17 makes type 3 before
      // the report, which carries it.
      {"17", "ksn 3 8800001234567890"},
      {"2", "ksn 2 8800001234567890"},
      // Characters 4 to 19 of the 36-character key serial number.
      {"1", "ksn 1 8800001234567890"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    plug(c.model);
    manager->clear();
    if (std::string(c.model) == "1") {
      adapter->getKsn();
    } else {
      adapter->getExtKsn();
    }
    env.advance(1.5);
    EXPECT_EQ(manager->reports(), Reports{c.report});
    EXPECT_TRUE(adapter->isConnected());
    // Taken out at the end of the round, so that the next model's reader finds the jack empty.
    reader->unplug();
    env.runUntilIdle();
  }
}

TEST_F(AudioTavroTest, TheFacadeStoresTheTypeTheReaderReported) {
  plug("17");
  // The adapter is let go of first, so the facade has to take it up itself for the detected type
  // to arrive.
  adapter->detach();
  // Starts at a value that is no reader type, so a callback that never ran cannot pass for a
  // result.
  int detected = -1;
  QKPOSManager::sharedQKPOSManager()->startDetect(2, [&](DetectOutcome, int type) { detected = type; });
  env.advance(1.5);
  EXPECT_EQ(detected, 3);
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 3);
  EXPECT_EQ(reader->commands().back().sub, 0x80u) << "the extended read";
}

TEST_F(AudioTavroTest, CardDataOfTheKeypadReaders) {
  struct Case {
    const char* model;
    const char* prefix;
  } cases[] = {{"2", "FE00"}, {"17", "FD00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    detect(c.model);
    order("2024050600001234", "000042", 2500);
    adapter->getCardData();
    env.advance(1.5);
    // The report names the reader type, not the model: model "17" appears as 3. The 1 after it is
    // the state that goes with the swipe prompt.
    EXPECT_EQ(manager->reports(), Reports{std::string("state ") + (c.model[0] == '2' ? "2" : "3") + " 1 请刷卡"});
    // Keys before the card go nowhere: the reader asks for the PIN once
    // the card is read.
    EXPECT_FALSE(reader->isWaitingForPin());
    reader->enterPin("000000");
    reader->swipe(kPan, "2512");
    EXPECT_TRUE(reader->isWaitingForPin()) << "the PIN keyed before the card was kept";
    reader->enterPin("123456");
    env.advance(1.5);
    const auto reports = manager->reports();
    ASSERT_EQ(reports.size(), 2u);
    // The reply without its first 7 bytes and its check byte, in upper case.
    const Bytes answer = reader->answers().back();
    // Seven bytes come off the front and the check byte off the end, hence the length of size - 8.
    // The two bytes of data length stay in, so the record starts with them.
    const std::string record = tavro::bytesToHex(tavro::ByteView(answer).subspan(7, answer.size() - 8));
    // The PIN in the report is the fixed 000000 although 123456 was keyed: it marks a PIN taken on
    // the reader, and the keyed digits do not appear in that field.
    EXPECT_EQ(reports[1], "cardData " + std::string(c.model[0] == '2' ? "2 " : "3 ") + c.prefix +
                              platform::text::uppercase(record) + " pin=000000");
    auto request = reader->lastCardRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->mode, 1);
    EXPECT_EQ(request->ctrlMode, 31);
    EXPECT_EQ(request->pinKeyIndex, 1);
    EXPECT_EQ(request->desKeyIndex, 1);
    EXPECT_EQ(request->macKeyIndex, 1);
    // The log number's six digits are read as hex, giving three bytes, while the order number
    // below is sent as the character codes of its 16 digits.
    EXPECT_EQ(request->random, hx("00 00 42"));
    EXPECT_EQ(request->amount, "2500");
    EXPECT_EQ(request->order, hx("32 30 32 34 30 35 30 36 30 30 30 30 31 32 33 34"));
    reader->unplug();
    env.runUntilIdle();
  }
}

// The order field stays 16 bytes wide: "1234" gives four character codes and twelve zero bytes
// after them. An amount of 0 is sent as "0", not as empty text.
TEST_F(AudioTavroTest, AShortOrderNumberIsFilledWithZeroBytes) {
  detect("2");
  order("1234", "123456", 0);
  adapter->getCardData();
  env.advance(1.5);
  auto request = reader->lastCardRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->order, hx("31 32 33 34 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(request->random, hx("12 34 56"));
  EXPECT_EQ(request->amount, "0");
}

TEST_F(AudioTavroTest, ACardDataReplyOfFiveBytes) {
  // 'm', length, class 0x00 0x02, sub 0x93, status 0, data length 0x00
  // 0x05, five data bytes, check byte.
  const Bytes frame = tavro_test::replyFrame(0x0002, 0x93, 0x00, hx("01 23 45 6a bc"));
  struct Case {
    int type;
    const char* report;
  } cases[] = {{2, "cardData 2 FE0000050123456ABC pin=000000"}, {3, "cardData 3 FD0000050123456ABC pin=000000"}};
  registerTavroAudioAdapter();
  // No reader is plugged in here. The frame is parsed by hand and passed straight to the adapter,
  // which isolates the formatting of the report from the audio line.
  adapter = AudioTavro::sharedAudioPosInstance();
  adapter->setListener(manager);
  for (const auto& c : cases) {
    manager->clear();
    // The type alone picks the prefix. The same frame gives FE00 for type 2 and FD00 for type 3,
    // each followed by the length 0005 and the data 0123456ABC.
    adapter->setCurrentPosType(c.type);
    TavroResult record;
    tavro::ReplyEffects effects;
    tavro::ReplyLink link;
    link.extCtrlMode = 1;
    // The record is used only when the parser says the reply is to be delivered, so the test stops
    // here otherwise.
    ASSERT_EQ(tavro::parseReply(frame, link, record, effects), tavro::kReplyDeliver);
    // The record lives for this round of the loop only. The report is checked right after the call
    // with no time advanced, so the adapter must make it within the call.
    adapter->dataArrive(&record, 0);
    EXPECT_EQ(manager->reports(), Reports{c.report}) << "upper case, the PIN taken on the reader";
  }
}

TEST_F(AudioTavroTest, ThePlainReadersSwipe) {
  detect("1");
  order("2024050600001234", "000042", 2500);
  adapter->getCardData();
  env.advance(1.5);
  EXPECT_EQ(manager->reports(), Reports{"state 1 1 请刷卡"});
  reader->swipe(kPan, "2512");
  env.advance(2.0);
  const auto reports = manager->reports();
  ASSERT_EQ(reports.size(), 2u);
  // Only the prefix is checked at this point; the fields inside are looked for further down, once
  // the command that went to the reader has been checked.
  EXPECT_TRUE(reports[1].starts_with("cardData 1 FF00")) << reports[1];
  EXPECT_EQ(reports[1].find(" pin="), std::string::npos) << "the phone asks for the PIN";
  // The 3 log-number bytes and the 16 order bytes went to the reader.
  const auto command = reader->commands().back();
  EXPECT_EQ(command.sub, 0x03u);
  EXPECT_EQ(command.timeout, 15u);
  // The data is the control mode 0x0B, then two fields with their lengths in front: 03 and the log
  // number 00 00 42, then 0x10 = 16 and the order number's character codes.
  EXPECT_EQ(command.data, hx("0B 03 00 00 42 10 32 30 32 34 30 35 30 36 30 30 30 30 31 32 33 34"));
  // "0018", tracks, "0412", the card number's length, tracks, random, KSN,
  // card number and expiry in character hex, MAC.
  EXPECT_NE(reports[1].find("000042" "00018800001234567890" "36323232303231323334353637383930" "32353132"),
            std::string::npos)
      << reports[1];
}

// A card number of 16 digits is reported with the reader's type. One of eight digits counts as a
// failure on both kinds of reader, and the report then carries type 0 instead.
TEST_F(AudioTavroTest, CardNumbers) {
  struct Case {
    const char* model;
    const char* pan;
    const char* report;
  } cases[] = {
      {"2", kPan, "cardNo 2 6222021234567890"},
      {"1", kPan, "cardNo 1 6222021234567890"},
      {"2", "62220212", "cardNo 0 卡号获取失败"},
      {"1", "62220212", "cardNo 0 卡号获取失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.pan);
    detect(c.model);
    adapter->getCardNo();
    env.advance(1.5);
    reader->swipe(c.pan, "2512");
    env.advance(2.0);
    const auto reports = manager->reports();
    ASSERT_FALSE(reports.empty());
    // Only the last report is compared, so reports made before the card was swiped do not matter
    // here.
    EXPECT_EQ(reports.back(), c.report);
    reader->unplug();
    env.runUntilIdle();
  }
}

TEST_F(AudioTavroTest, FailuresAreReported) {
  struct Case {
    const char* name;
    const char* model;
    // Runs after detect() and order(), with the reports already cleared. The row's expected list
    // must therefore hold everything the step causes, in order.
    std::function<void(Rig&)> act;
    Reports reports;
  } cases[] = {
      {"the cancel key", "2",
       [](Rig& t) {
         t.adapter.getCardData();
         t.env.advance(1.5);
         t.reader.pressCancel();
         t.env.advance(1.5);
       },
       {"state 2 1 请刷卡", "state 2 2 用户按了取消健"}},
      {"a silent reader", "2",
       [](Rig& t) {
         // The fault is set after detection, so the type is already known. With no acknowledgement
         // the swipe prompt never appears, and the failure arrives both as a key serial number
         // report and as a state.
         t.reader.setFaults({.silent = true});
         t.adapter.getCardData();
         t.env.advance(61);
       },
       {"ksn 0 获取PSAM卡号失败", "state 2 2 超时，请重试"}},
      {"the reader's own time-out after it took the command", "2",
       [](Rig& t) {
         t.adapter.getCardData();
         // Here the reader did take the command, so the prompt is reported first and the time-out
         // arrives as a state alone, without the key serial number failure of the row above.
         t.env.advance(62);
       },
       {"state 2 1 请刷卡", "state 2 2 超时，请重试"}},
      {"no answer to the plain key serial number read", "1",
       [](Rig& t) {
         t.reader.setFaults({.silent = true});
         t.adapter.getKsn();
         // The plain read gives up within these 4 s and makes one report. The extended read's
         // failures further down make two.
         t.env.advance(4);
       },
       {"ksn 0 获取PSAM卡号失败"}},
      {"the plain reader knows no extended read", "1",
       [](Rig& t) {
         // The reader answers, but with a refusal, so its text takes the place of the general one
         // in both reports. The state goes out with type 2 although the reader was detected as
         // type 1.
         t.adapter.getExtKsn();
         t.env.advance(1.5);
       },
       {"ksn 0 不识别的子命令码!", "state 2 2 不识别的子命令码!"}},
      {"no headset", "2",
       [](Rig& t) {
         t.reader.unplug();
         // Lets the adapter notice the empty jack before the call. The row advances no time
         // afterwards, so both reports must come without waiting for a time-out.
         t.env.runUntilIdle();
         t.adapter.getExtKsn();
       },
       {"ksn 0 获取PSAM卡号失败", "state 2 2 耳机未插入"}},
      {"a reader that takes the card command and then says nothing", "2",
       [](Rig& t) {
         t.reader.setFaults({.silentAfterAcknowledge = true});
         t.adapter.getCardData();
         // The command's 60 s and 5 s for the reader's own time-out answer,
         // from the reader's last word.
         t.env.advance(64.5);
         EXPECT_EQ(t.manager.reports(), Reports{"state 2 1 请刷卡"}) << "still waiting";
         // Brings the total to 66.5 s. The 65 s wait is counted from the reader's acknowledgement,
         // which comes a little after the command, so the margin has to cover that delay too.
         t.env.advance(2.0);
       },
       {"state 2 1 请刷卡", "state 2 2 超时，请重试"}},
      {"the plain reader that takes the swipe and then says nothing", "1",
       [](Rig& t) {
         t.reader.setFaults({.silentAfterAcknowledge = true});
         t.adapter.getCardData();
         // Past the 15 s time-out that the swipe command carries, with room for the adapter's own
         // extra wait.
         t.env.advance(21);
       },
       {"state 1 1 请刷卡", "state 1 2 超时，请重试"}},
      {"a stripe the plain reader cannot read", "1",
       [](Rig& t) {
         t.adapter.getCardData();
         t.env.advance(1.5);
         // The swipe must follow the prompt: the time advanced before it lets the reader take the
         // command first.
         t.reader.swipeUnreadable();
         t.env.advance(1.5);
       },
       {"state 1 1 请刷卡", "state 1 2 磁道数据解析失败，请重新刷卡"}},
      {"a plain reader without the swipe command", "1",
       [](Rig& t) {
         // The reader turns the command down at once, so no swipe prompt comes before the failure.
         t.reader.setFaults({.refuseCardCommands = 0xF2});
         t.adapter.getCardData();
         t.env.advance(1.5);
       },
       {"state 1 2 不识别的子命令"}},
      {"a reply that fails its check byte", "2",
       [](Rig& t) {
         // A damaged reply is treated as if none had come: the adapter waits on and ends with the
         // same two reports as for a silent reader.
         t.reader.setFaults({.badCheckByte = true});
         t.adapter.getExtKsn();
         t.env.advance(5);
       },
       {"ksn 0 获取PSAM卡号失败", "state 2 2 超时，请重试"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    detect(c.model);
    order("2024050600001234", "000042", 2500);
    Rig rig{*adapter, *reader, env, *manager};
    c.act(rig);
    EXPECT_EQ(manager->reports(), c.reports);
    reader->unplug();
    env.runUntilIdle();
  }
}

// Calls the adapter's listener methods directly, with no reader in the jack, and collects the
// reports of all the calls in one list. The order of the calls below must match the order of that
// list.
TEST_F(AudioTavroTest, WhatTheListenerMethodsMakeOfOddAnswers) {
  registerTavroAudioAdapter();
  adapter = AudioTavro::sharedAudioPosInstance();
  adapter->setListener(manager);
  adapter->setCurrentPosType(1);
  const std::string ksn36 = "0001880000123456789000000000000000AB";
  ASSERT_EQ(ksn36.size(), 36u);
  // Only a text of exactly 36 characters is taken. Characters 4 to 19 of this one are
  // 8800001234567890; the next two calls pass 34 and 38 characters and are refused.
  adapter->onGetKsnCompleted(ksn36);
  adapter->onGetKsnCompleted(ksn36.substr(2));
  adapter->onGetKsnCompleted(ksn36 + "00");
  // A swipe whose tracks are too short for the card-data string's lengths.
  adapter->onDecodeCompleted("d", "0A0B", "E1E2", 0, 2, 0, "123456", kPan, "", "2512", "", "a1a2", "", -1, "", "",
                             "");
  // Extended replies whose PSAM number is not 8 bytes.
  for (const Bytes& data : {hx("88 00 00 12"), Bytes{}}) {
    TavroResult record;
    tavro::ReplyEffects effects;
    // The replies are well formed and have status 0, so the fault lies only in the data, 4 bytes
    // and then none. The adapter has to check the length itself before it reads the number.
    tavro::parseReply(tavro_test::replyFrame(0x0002, 0x80, 0x00, data), {}, record, effects);
    adapter->dataArrive(&record, 0);
  }
  EXPECT_EQ(manager->reports(), (Reports{"ksn 1 8800001234567890", "ksn 0 获取PSAM卡号失败", "ksn 0 获取PSAM卡号失败",
                                         "cardData 0 数据格式错误", "ksn 0 psam卡号获取失败", "ksn 0 psam卡号获取失败"}));
  // Each character becomes the two hex digits of its code: '6' is 36 and '2' is 32. A missing
  // string stays missing and does not turn into an empty one.
  EXPECT_EQ(AudioTavro::stringToHexString(std::string("62")), "3632");
  EXPECT_FALSE(AudioTavro::stringToHexString(std::nullopt));
  // This conversion gives lower case, so text that must be in upper case has to be converted
  // afterwards.
  EXPECT_EQ(AudioTavro::bin2hex(hx("AB CD"), 2), "abcd");
}

TEST_F(AudioTavroTest, AnotherReaderTypeSendsNothing) {
  detect("2");
  adapter->setCurrentPosType(5);
  // Detection has already sent commands, so the count is compared with this one and not with zero.
  const auto before = reader->commands().size();
  adapter->getCardData();
  // Longer than the card command's 60 s, so a time-out started by mistake would show up as a
  // report.
  env.advance(65);
  EXPECT_EQ(reader->commands().size(), before);
  EXPECT_TRUE(manager->reports().empty());
}

TEST_F(AudioTavroTest, APrintThatCannotGoShowsTheAlert) {
  detect("17");
  adapter->print({"交易类型 消费", "交易金额 25.00"}, 2);
  // Printing takes several seconds of simulated time, far longer than the 1.5 s given to a simple
  // command and its answer.
  env.advance(8);
  ASSERT_EQ(reader->receipts().size(), 1u);
  EXPECT_EQ(reader->receipts()[0].copies, 2);
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
  reader->unplug();
  env.runUntilIdle();
  // A print that cannot go out is shown to the person in an alert by the adapter. No time-out has
  // to pass: running the pending work is enough.
  adapter->print({"交易类型 消费"}, 2);
  env.runUntilIdle();
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "打印机出错，无法打印");
  EXPECT_EQ(alerts[0]->message(), "");
}

TEST_F(AudioTavroTest, AReceiptOfTwoPackagesIsPrintedWhole) {
  detect("17");
  std::vector<std::string> lines;
  // Each line is 100 bytes: a letter, "1" and 98 more letters. Three of them make 300 bytes of
  // text, which the adapter has to send in two packages.
  for (char c : std::string("ABC")) lines.push_back(std::string(1, c) + "1" + std::string(98, c));
  adapter->print(lines, 2);
  env.advance(8);
  const auto receipts = reader->receipts();
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0].packages, 2) << "the reader's request for the second package is heard";
  EXPECT_TRUE(receipts[0].complete);
  EXPECT_EQ(receipts[0].lines.size(), 3u);
  // The reader's request for the next package is handled within the adapter and must not reach the
  // listener as a report.
  EXPECT_TRUE(manager->reports().empty());
}

TEST_F(AudioTavroTest, DetachedTheAdapterHearsNothing) {
  detect("2");
  adapter->detach();
  // A silent reader would normally bring the two failure reports of an extended read. The 5 s
  // below are enough for that time-out, so an empty list shows that detaching cut them off.
  reader->setFaults({.silent = true});
  adapter->getExtKsn();
  env.advance(5);
  EXPECT_TRUE(manager->reports().empty());
  // Detaching also has to clear the shared line controller's listener, which would otherwise still
  // point at the adapter.
  EXPECT_FALSE(vcom::getInstance()->eventListener());
}

}  // namespace
