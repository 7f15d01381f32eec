// vcom over the simulated jack with the simulated reader, in virtual time.
#include "readers/second_vendor/audio/vcom.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_session.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"
#include "readers/second_vendor/audio/tavro_ca_keys.h"
#include "readers/second_vendor/audio/tavro_hex.h"
#include "tests/readers/second_vendor/audio/tavro_test_support.h"

namespace {

using tavro::Bytes;
using tavro_test::hx;
using tavro_test::VcomTest;
using Events = std::vector<std::string>;

// Sixteen character codes, the digits 0 to 9 and then 0 to 5. The length is passed beside the
// bytes as 16, and the debug test searches the log for these same bytes in hex.
const Bytes kOrder = hx("30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35");
const Bytes kLogo = hx("00 00 42");

// Each case runs the same extended KSN request and changes nothing but the coding, so a failure
// points at the coding. The coding heard by the reader and the one it answers in are separate: the
// second case sends in FSK and is answered in the default coding.
TEST_F(VcomTest, RepliesComeBackInEveryCoding) {
  struct Case {
    const char* name;
    std::function<void(vcom&)> setUp;
    bool fskReplies;
    sim::TavroCoding heard;
  } cases[] = {
      {"default", [](vcom& v) { v.setMode(0, 0); }, false, sim::TavroCoding::Default},
      {"FSK out, default back", [](vcom& v) { v.setMode(1, 0); }, false, sim::TavroCoding::Fsk},
      {"4k", [](vcom& v) { v.setF2F4k(true); }, false, sim::TavroCoding::FourK},
      {"FSK both ways", [](vcom& v) { v.setCommmunicatinMode(3); }, true, sim::TavroCoding::Fsk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument makes the simulated reader answer in FSK. It has to agree with the
    // receive mode chosen by setUp, or the reply could not be demodulated.
    plug("17", c.fskReplies);
    c.setUp(*api);
    ASSERT_EQ(api->Request_GetExtKsn(), 0);
    // Virtual time stands still between the request and StartRec, so capture is running before any
    // of the reply arrives, although it is started second.
    api->StartRec();
    env.advance(1.5);
    ASSERT_EQ(reader->commands().size(), 1u);
    EXPECT_EQ(reader->commands()[0].coding, c.heard);
    EXPECT_TRUE(reader->commands()[0].macOk);
    // One event for each case means the listener starts every round empty. It also shows that the
    // reply is reported once, with status 0 taken from the frame.
    ASSERT_EQ(listener->events(), Events{"dataArrive 0 status=0"});
    const TavroResult r = listener->records()[0];
    EXPECT_EQ(tavro_test::fieldHex(r.psamNo, r.psamNoLen), tavro::bytesToHex(reader->psamNumber()));
    EXPECT_EQ(tavro_test::fieldHex(r.hardSerialNo, r.hardSerialNoLen), tavro::bytesToHex(reader->hardwareSerial()));
    EXPECT_FALSE(api->itTimer()) << "the reply ended the command";
    reader->unplug();
    // The modes belong to the vcom object and not to the plugged reader, so they are put back
    // before the next round. Mode 0 also sets sending to 1 and receiving to 0, which the next
    // case's setUp then changes as it needs.
    api->setCommmunicatinMode(0);
    api->setF2F4k(false);
    env.runUntilIdle();
  }
}

// One KSN reply gives two callbacks in a fixed order, first the number alone and then the number
// with the version. This request does not report through dataArrive as the extended one does.
TEST_F(VcomTest, TheKeySerialNumberAndVersionArePostedToTheMainThread) {
  plug("1");
  api->setMode(0, 0);
  ASSERT_EQ(api->Request_GetKsn(), 0);
  api->StartRec();
  env.advance(1.0);
  const std::string ksn = tavro::bytesToHex(reader->ksn());
  EXPECT_EQ(listener->events(), (Events{"onGetKsnCompleted " + ksn, "onGetKsnAndVersionCompleted " + ksn + " V5.10.7"}));
}

TEST_F(VcomTest, TheCommandTimerTakesTheCommandsTimeOut) {
  plug("2");
  reader->setFaults({.silent = true});
  // The fourth byte of the command is its time-out in seconds: 03 here gives a timer of 3 s, and
  // 04 in the second command gives 4 s. The silent reader keeps a reply from ending the command
  // before the timer is examined.
  ASSERT_EQ(api->playCmd("000200030000"), 0);
  // This handle is kept because itTimer() answers the second command's timer later on, while the
  // last check asks whether the first one was invalidated.
  auto first = api->itTimer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->interval(), 3);
  ASSERT_EQ(api->playCmd("000280040000"), 0);
  ASSERT_TRUE(api->itTimer());
  EXPECT_EQ(api->itTimer()->interval(), 4);
  EXPECT_FALSE(first->isValid()) << "one command at a time";
}

// The three cases differ in how the expiry is reported: dataArrive -3 for the extended KSN,
// onError -3 for the plain KSN, and onTimeout for the same extended request in communication mode
// 2.
TEST_F(VcomTest, ASilentReaderTimesTheCommandOut) {
  struct Case {
    const char* name;
    std::function<int(vcom&)> send;
    long long mode;
    double after;
    Events events;
  } cases[] = {
      {"extended KSN", [](vcom& v) { return v.Request_GetExtKsn(); }, 0, 4.0, {"dataArrive -3"}},
      {"KSN", [](vcom& v) { return v.Request_GetKsn(); }, 0, 3.0, {"onError -3 命令获取失败"}},
      {"communication mode 2", [](vcom& v) { return v.Request_GetExtKsn(); }, 2, 4.0, {"onTimeout"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plug("2");
    reader->setFaults({.silent = true});
    // Set in every round, since the mode decides which callback tells of the expiry and would
    // otherwise carry over from the round before.
    api->setCommmunicatinMode(c.mode);
    ASSERT_EQ(c.send(*api), 0);
    api->StartRec();
    // The two steps bracket the expiry. For a 4 s command nothing may be reported at 3.9 s, and
    // the report must be there at 4.1 s.
    env.advance(c.after - 0.1);
    EXPECT_TRUE(listener->events().empty());
    env.advance(0.2);
    EXPECT_EQ(listener->events(), c.events);
    env.advance(10);
    EXPECT_EQ(listener->events(), c.events) << "the timer fires once";
    reader->unplug();
    env.runUntilIdle();
  }
}

// Both the request and StartRec check for the headset themselves. The request answers -1 and
// starts no timer, so no expiry follows later on top of the -2 reports.
TEST_F(VcomTest, WithoutAHeadsetNothingIsSentOrCaptured) {
  plug("2");
  reader->unplug();
  env.runUntilIdle();
  // Plugging and unplugging may leave events of their own. Clearing them makes the next list hold
  // just what the request and StartRec report between them.
  listener->clear();
  EXPECT_EQ(api->hasHeadset(), 0);
  EXPECT_EQ(api->Request_GetExtKsn(), -1);
  api->StartRec();
  EXPECT_EQ(listener->events(), (Events{"dataArrive -2", "onError -2 耳机未插入", "onError -2 耳机未插入"}));
  listener->clear();
  api->setCommmunicatinMode(2);
  // The same request in mode 2 leaves out dataArrive and reports through onError alone.
  EXPECT_EQ(api->Request_GetExtKsn(), -1);
  EXPECT_EQ(listener->events(), Events{"onError -2 耳机未插入"}) << "communication mode 2";
  EXPECT_FALSE(api->itTimer());
  // Five seconds is longer than the extended KSN's 4 s, so a command that had been sent after all
  // would have reached the reader by now.
  env.advance(5);
  EXPECT_TRUE(reader->commands().empty());
}

// A command that cannot be framed is refused before anything is played: the call answers -1, the
// listener gets dataArrive -1 and no timer starts. The refusal must also leave the object usable,
// which the last call checks.
TEST_F(VcomTest, ACommandThatDoesNotFitIsNotSent) {
  plug("17");
  // The frame limit depends on the sending coding, so FSK is chosen before the sizes are tried.
  api->setMode(1, 0);
  struct Case {
    const char* name;
    std::function<int(vcom&)> send;
  } cases[] = {
      // 448 bytes: more than the FSK coding's 439 a frame.
      {"beyond the coding's buffer", [](vcom& v) { return v.UpdateTerminalParameters(0, 0, Bytes(440, 1), 440, 10); }},
      {"beyond the work area", [](vcom& v) { return v.Request_ThroughOrders(1, 1, Bytes(520, 1), 520, 10); }},
      {"shorter than its header", [](vcom& v) { return v.playCmd("0002"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listener->clear();
    EXPECT_EQ(c.send(*api), -1);
    EXPECT_EQ(listener->events(), Events{"dataArrive -1"});
    EXPECT_FALSE(api->itTimer());
  }
  env.advance(2);
  EXPECT_TRUE(reader->commands().empty());
  // 400 bytes of parameters with the same 8 bytes around them make 408, under the 439 that FSK
  // allows.
  EXPECT_EQ(api->UpdateTerminalParameters(0, 0, Bytes(400, 1), 400, 10), 0) << "what fits goes";
}

TEST_F(VcomTest, CommunicationModes) {
  plug("2");
  struct Case {
    long long mode;
    bool fourK;
    int send;
    int receive;
  } cases[] = {{2, true, 0, 0}, {0, false, 1, 0}, {1, true, 0, 0}, {3, false, 1, 1}};
  for (const auto& c : cases) {
    // Both modes start at 1, so each 0 in the table is a value that setCommmunicatinMode must have
    // written and not one left from before.
    api->setMode(1, 1);
    api->setCommmunicatinMode(c.mode);
    EXPECT_EQ(api->getCommunicationMode(), c.mode);
    EXPECT_EQ(api->isF2F4k(), c.fourK) << c.mode;
    EXPECT_EQ(api->getSendMode(), c.send) << c.mode;
    EXPECT_EQ(api->getRecvMode(), c.receive) << c.mode;
  }
  // Another value is kept and changes nothing.
  api->setCommmunicatinMode(7);
  EXPECT_EQ(api->getCommunicationMode(), 7);
  EXPECT_FALSE(api->isF2F4k());
  // The 1 is what mode 3, the last row of the table, left behind. An unlisted mode is stored
  // without touching the coding.
  EXPECT_EQ(api->getSendMode(), 1);
  // The 4k coding and FSK exclude each other: switching 4k on puts sending and receiving back to
  // 0, although both were 1 after mode 3.
  api->setF2F4k(true);
  EXPECT_EQ(api->getSendMode(), 0);
  EXPECT_EQ(api->getRecvMode(), 0);
}

// The command gets two answers. The first says that the reader is waiting for a card and does not
// end the capture, so the second is heard without another StartRec.
TEST_F(VcomTest, AUserExitReplyArrivesUnparsed) {
  plug("2");
  api->setMode(1, 0);
  ASSERT_EQ(api->Request_ExtCtrlConOper(1, 1, 1, 1, 31, kLogo, 3, hx("32 35 30 30"), 4, kOrder, 16, 60), 0);
  api->StartRec();
  env.advance(1.0);
  EXPECT_EQ(listener->events(), Events{"onWaitingForCardSwipe"});
  reader->pressExit();
  env.advance(1.0);
  ASSERT_EQ(listener->events(), (Events{"onWaitingForCardSwipe", "dataArrive 0 status=10"}));
  const TavroResult r = listener->records()[0];
  EXPECT_EQ(r.rawLen, 0);
  // The command went out as class 02 sub 93, yet both bytes are 0 here. With a status such as 10
  // the result carries the status alone, so a caller must look at it before reading other fields.
  EXPECT_EQ(r.command[0], 0);
  EXPECT_EQ(r.command[1], 0);
  EXPECT_FALSE(api->itTimer());
}

// Two ways to a card number: startDetector reports through onDecodeCompleted and announces the
// wait first, while Request_GetCardNo reports through dataArrive and stays quiet until the card is
// swiped.
TEST_F(VcomTest, SwipesAndCardNumbers) {
  plug("1");
  api->setMode(0, 0);
  const Bytes data = hx("12 34 56 78 90 12 34 56");
  ASSERT_EQ(api->startDetector(11, hx("12 34 56"), 3, data, 8, 15), 0);
  api->StartRec();
  env.advance(1.0);
  EXPECT_EQ(listener->events(), Events{"onWaitingForCardSwipeForVemsa"});
  reader->swipe("6222021234567890", "2512");
  env.advance(2.0);
  const auto events = listener->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[1].find("onDecodeCompleted d ksn=00018800001234567890 "), std::string::npos) << events[1];
  // The space after each value belongs to the search text. It closes the field, so a longer expiry
  // or a pan that is not empty would not match.
  EXPECT_NE(events[1].find(" random=123456 card=6222021234567890 pan= expiry=2512 "), std::string::npos) << events[1];

  // A card number, on the keypad reader.
  plug("2");
  ASSERT_EQ(api->Request_GetCardNo(30), 0);
  api->StartRec();
  env.advance(1.0);
  EXPECT_TRUE(listener->events().empty()) << "the reader waits for the card";
  reader->swipe("6222021234567890", "2512");
  env.advance(1.0);
  ASSERT_EQ(listener->events(), Events{"dataArrive 0 status=0"});
  const TavroResult r = listener->records()[0];
  // The field holds one character code for each digit and comes with its length, so the string is
  // built from both and does not count on a closing zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.cardNo), r.cardNoLen), "6222021234567890");
}

// The last argument asks the reader to wait 2 s. The reader itself reports that the wait is over,
// and this arrives as onTimeout after the waiting event. Passing no data with length 0 is
// accepted.
TEST_F(VcomTest, TheReadersOwnTimeOutEndsTheCommand) {
  plug("1");
  api->setMode(0, 0);
  ASSERT_EQ(api->startDetector(11, hx("12 34 56"), 3, {}, 0, 2), 0);
  api->StartRec();
  env.advance(1.0);
  EXPECT_EQ(listener->events(), Events{"onWaitingForCardSwipeForVemsa"});
  env.advance(3.0);
  EXPECT_EQ(listener->events(), (Events{"onWaitingForCardSwipeForVemsa", "onTimeout"}));
}

TEST_F(VcomTest, APrintOfThreeLinesOfAHundredBytesGoesInTwoPackages) {
  plug("17");
  api->setMode(1, 0);
  // Capture has to last across both packages, because the second is sent when the reader asks for
  // it and that request must be heard.
  api->StartRec();
  std::vector<std::string> lines;
  // Each line is a letter, the digit 1 and 98 more of the letter, 100 bytes in all. The first two
  // bytes become the format, so 98 are left to print.
  for (char c : std::string("ABC")) lines.push_back(std::string(1, c) + "1" + std::string(98, c));
  ASSERT_EQ(api->rmPrint2(lines, 2), 0);
  const auto packages = api->printList();
  ASSERT_EQ(packages.size(), 2u);
  // Two lines of 100 bytes and one leading byte make 201. The third line would not fit any more
  // and opens the second package.
  EXPECT_EQ(packages[0].size(), 201u) << "closed after the second line";
  EXPECT_EQ(packages[0][0], 2);
  EXPECT_EQ(packages[1][0], 1);
  // Package 1 takes 2.1 s in the FSK coding.
  env.advance(6.0);
  const auto commands = reader->commands();
  ASSERT_EQ(commands.size(), 2u);
  // The high nibble is the package's number and the low one the total, so 0x12 is package 1 of 2
  // and 0x22 is package 2 of 2.
  EXPECT_EQ(commands[0].data[0], 0x12) << "package 1 of 2 first";
  EXPECT_EQ(commands[1].data[0], 0x22) << "then the one the reader asked for";
  const auto receipts = reader->receipts();
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_TRUE(receipts[0].complete);
  // The copies travel as a number inside one receipt; the job is not sent twice.
  EXPECT_EQ(receipts[0].copies, 2);
  ASSERT_EQ(receipts[0].lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // For the first line 'A' is 0x41 and '1' is 0x31. Their low nibbles 1 and 1 give 0x11, and the
    // lines with B and C give 0x21 and 0x31.
    EXPECT_EQ(receipts[0].lines[i].format, ((i + 1) << 4) | 1) << "the low nibbles of its first two bytes";
    EXPECT_EQ(receipts[0].lines[i].text, std::string(98, "ABC"[i]));
  }
}

// The two refusals differ in what the listener learns. A line that is too long just answers -1,
// while too much text in total also reports dataArrive -4. In both cases nothing reaches the
// reader.
TEST_F(VcomTest, PrintRefusals) {
  plug("17");
  api->setMode(1, 0);
  EXPECT_EQ(api->rmPrint2({std::string(201, 'x')}, 1), -1) << "a line over 200 bytes";
  EXPECT_TRUE(listener->events().empty());
  EXPECT_EQ(api->rmPrint3(std::vector<std::string>(16, std::string(100, 'x')), 1, 400), -1) << "1568 bytes of text";
  EXPECT_EQ(listener->events(), Events{"dataArrive -4"});
  env.advance(2);
  EXPECT_TRUE(reader->commands().empty());
  // Lines of Chinese text: the first character's two bytes are the format.
  listener->clear();
  api->StartRec();
  // The text is converted to its two-byte Chinese encoding before the format is taken. The first
  // character is BD BB there, giving DB; its UTF-8 bytes begin with E4 BA and would give 4A. An
  // empty line is still a line.
  EXPECT_EQ(api->rmPrint2({"交易类型 消费", "", "x"}, 1), 0);
  env.advance(3);
  const auto receipts = reader->receipts();
  ASSERT_EQ(receipts.size(), 1u);
  ASSERT_EQ(receipts[0].lines.size(), 3u);
  EXPECT_EQ(receipts[0].lines[0].text, "易类型 消费");
  EXPECT_EQ(receipts[0].lines[0].format, 0xDB) << "the low nibbles of BD BB";
  EXPECT_EQ(receipts[0].lines[1].text, "");
  // 'x' is 0x78, so its low nibble 8 goes into the high half. The missing second byte counts as 0.
  EXPECT_EQ(receipts[0].lines[2].format, 0x80) << "x and nothing";
}

// One call sends page 0 and then page 1, and the listener hears of the finish once, after both.
// The reader keeps the pages it received, so a second download brings the count to 4.
TEST_F(VcomTest, TheCaKeyDownloadSendsBothPages) {
  plug("17");
  api->setMode(1, 0);
  api->StartRec();
  api->publickeyRepair();
  env.advance(5.0);
  EXPECT_EQ(reader->keyPages(), (std::vector<Bytes>{tavro::caKeyPage(0), tavro::caKeyPage(1)}));
  EXPECT_EQ(listener->events(), Events{"didfinishICUpdate"});
  // The download is over; a new one starts from page 0.
  listener->clear();
  api->StartRec();
  api->publickeyRepair();
  env.advance(5.0);
  EXPECT_EQ(reader->keyPages().size(), 4u);
}

TEST_F(VcomTest, AWrongFrameMacIsAnsweredWithStatus0B) {
  plug("2");
  Bytes frame = tavro::requestFrame("000280040000", tavro::Coding::Fsk);
  frame[9] ^= 0xFF;  // the MAC's first byte
  std::uint8_t check = 0;
  // The check byte is the XOR of everything before it. It is worked out again after the MAC was
  // changed, so that the frame passes the check and the reader's complaint is about the MAC alone.
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) check ^= frame[i];
  frame.back() = check;
  tavro::Modulator modulator(tavro::Coding::Fsk);
  auto samples = modulator.modulate(frame);
  ASSERT_TRUE(samples);
  api->StartRec();
  // The samples are played directly, past the request methods, because those would build a correct
  // MAC.
  api->playVocBuf(*samples, static_cast<int>(samples->size()));
  env.advance(1.5);
  ASSERT_EQ(reader->commands().size(), 1u);
  EXPECT_FALSE(reader->commands()[0].macOk);
  EXPECT_EQ(listener->events(), Events{"dataArrive 0 status=11"});
}

// These getters read the last frame kept by the object, so their answers change with every reply.
TEST_F(VcomTest, TheLastReplysBytes) {
  plug("2");
  api->setMode(1, 0);
  api->Request_GetExtKsn();
  api->StartRec();
  env.advance(1.5);
  std::array<std::uint8_t, 8> psam{};
  std::array<std::uint8_t, 10> serial{};
  ASSERT_TRUE(api->GetExtKsnRetData(psam, serial));
  EXPECT_EQ(Bytes(psam.begin(), psam.end()), reader->psamNumber());
  EXPECT_EQ(Bytes(serial.begin(), serial.end()), reader->hardwareSerial());
  // A reply without data is 10 bytes, as the exit reply below shows. The 8 bytes of psam and 10 of
  // serial bring it to 28.
  EXPECT_EQ(api->retdatalen(), 28);
  EXPECT_EQ(api->GetKsnRetData(), tavro::bytesToHex(api->retdata()));

  // A reply too short for them: nothing is copied.
  api->Request_Exit();
  api->StartRec();
  env.advance(1.5);
  EXPECT_EQ(api->retdatalen(), 10);
  std::array<std::uint8_t, 8> untouched;
  // The fill value differs from zero, so a method that cleared its output before failing would be
  // noticed.
  untouched.fill(0xEE);
  EXPECT_FALSE(api->GetExtKsnRetData(untouched, serial));
  EXPECT_EQ(untouched[0], 0xEE);
  api->SetNullToRetData();
  // SetNullToRetData overwrites the bytes and keeps the length: 10 zeros remain.
  EXPECT_EQ(api->retdata(), Bytes(10, 0));
}

TEST_F(VcomTest, ReplyDataHelpers) {
  const Bytes frame = tavro_test::replyFrame(0x0002, 0x07, 0x00, hx("D1 D2 D3"));
  Bytes pin;
  EXPECT_EQ(vcom::GetEnPinData(frame, static_cast<int>(frame.size()), pin), 3);
  EXPECT_EQ(pin, hx("D1 D2 D3"));
  // The data length sits at indexes 7 and 8 of the frame. A length of 8 stops in the middle of it,
  // so there is no data to hand out.
  EXPECT_EQ(vcom::GetEnPinData(frame, 8, pin), 0);

  // Data, the 8 bytes after it, and a random number behind its length.
  const Bytes long23 = hx("6D 00 00 00 02 07 00 00 02 D1 D2  A0 A1 A2 A3 A4 A5 A6 A7  03 B1 B2 B3 00 00 00 00 00 00");
  Bytes cd, pan, random;
  int cdLength = -1, randomLength = -1;
  vcom::getEn23CiDao(long23, static_cast<int>(long23.size()), cd, cdLength, pan, random, randomLength);
  EXPECT_EQ(cd, hx("D1 D2"));
  EXPECT_EQ(cdLength, 2);
  EXPECT_EQ(pan, hx("A0 A1 A2 A3 A4 A5 A6 A7"));
  EXPECT_EQ(random, hx("B1 B2 B3"));
  EXPECT_EQ(randomLength, 3);
  // A frame that ends early gives what it holds.
  vcom::getEn23CiDao(long23, 14, cd, cdLength, pan, random, randomLength);
  EXPECT_EQ(pan, hx("A0 A1 A2"));
  EXPECT_EQ(randomLength, 0);
  EXPECT_EQ(vcom::HexValue(hx("AB CD EF"), 2), "abcd");
}

TEST_F(VcomTest, DebugLinesNeverCarryCardData) {
  plug("2");
  api->setMode(1, 0);
  api->setDebug(1);
  // The log level is shared by the whole process. It is restored before the first ASSERT, which
  // could leave the test early and pass the Debug level on to other tests.
  const platform::LogLevel level = platform::logLevel();
  platform::setLogLevel(platform::LogLevel::Debug);
  testing::internal::CaptureStderr();
  api->Request_ExtCtrlConOper(1, 1, 1, 1, 31, kLogo, 3, hx("32 35 30 30"), 4, kOrder, 16, 60);
  api->StartRec();
  env.advance(1.0);
  reader->swipe("6222021234567890", "2512");
  reader->enterPin("123456");
  env.advance(1.5);
  const std::string log = testing::internal::GetCapturedStderr();
  platform::setLogLevel(level);
  ASSERT_EQ(listener->records().size(), 1u);
  const TavroResult r = listener->records()[0];
  // These two lines prove that debug output was really written. With an empty log the search for
  // card data below would pass without meaning anything.
  EXPECT_NE(log.find("send class 02 sub 93 len="), std::string::npos) << log;
  EXPECT_NE(log.find("recv f2f len="), std::string::npos) << log;
  for (const std::string& secret : {tavro::bytesToHex(kOrder), tavro_test::fieldHex(r.trackEncryption, r.trackEncryptionLen),
                                    tavro::bytesToHex(tavro::ByteView(r.rawData, static_cast<std::size_t>(r.rawLen)))}) {
    ASSERT_GT(secret.size(), 16u);
    // The first 16 hex digits are 8 bytes, enough to find a dump that was cut short and did not
    // hold the whole value.
    EXPECT_EQ(log.find(secret.substr(0, 16)), std::string::npos) << secret << " in\n" << log;
  }
}

TEST_F(VcomTest, WithDebugOnTheMacGoesIntoTheDocumentsPlist) {
  plug("2");
  api->setMode(1, 0);
  const std::string copy = platform::pathJoin(platform::documentsDirectory(), "mac.plist");
  // Debug off has to come first: once the file is written it stays, and its absence could not be
  // checked any more.
  for (int debug : {0, 1}) {
    api->setDebug(debug);
    api->Request_GetMac(1, 1, {}, 0, hx("01 02 03 04 05 06 07 08"), 8);
    api->StartRec();
    env.advance(1.5);
    ASSERT_EQ(listener->records().size(), static_cast<std::size_t>(debug + 1));
    EXPECT_EQ(platform::fileExists(copy), debug == 1);
  }
  const TavroResult r = listener->records()[1];
  EXPECT_TRUE(r.macOk);
  auto plist = platform::plist::readFile(copy);
  ASSERT_TRUE(std::holds_alternative<platform::Value>(plist));
  EXPECT_EQ(platform::stringOf(std::get<platform::Value>(plist), "mac_Value"), tavro_test::fieldHex(r.mac, r.macLen));
}

// The reader is plugged in by hand, before open(), so that the event of a headset already present
// at opening can be seen.
TEST_F(VcomTest, RouteChangesAndTheHeadset) {
  sim::TavroAudioReader::Link link;
  reader = std::make_shared<sim::TavroAudioReader>(link);
  reader->plugIn();
  api = vcom::getInstance();
  api->setEventListener(listener);
  api->open();
  env.runUntilIdle();
  EXPECT_EQ(listener->events(), Events{"onDevicePlugged"});
  EXPECT_EQ(api->hasHeadset(), 1);
  listener->clear();
  // The first change after opening is not told.
  reader->unplug();
  env.runUntilIdle();
  EXPECT_TRUE(listener->events().empty());
  // The change was not told to the listener, but the headset state follows it all the same.
  EXPECT_EQ(api->hasHeadset(), 0);
  reader->plugIn();
  env.runUntilIdle();
  reader->unplug();
  env.runUntilIdle();
  // A route change that is neither a plug nor an unplug. MicIn and MicOut are then called
  // directly, and the last three events come from these three steps.
  audio::AudioSession::sharedInstance()->notifyRouteChange(audio::kRouteChangeReasonCategoryChange);
  env.runUntilIdle();
  api->MicIn();
  api->MicOut();
  EXPECT_EQ(listener->events(), (Events{"onDevicePlugged", "onDeviceUnPlugged", "onDeviceReady", "onDevicePlugged",
                                        "onDeviceUnPlugged"}));
  EXPECT_EQ(vcom::GetSDKVerson(), "5.10 (2015-02-09)");
}

TEST_F(VcomTest, TheSimulatedReadersFaultsOnTheJack) {
  struct Case {
    const char* name;
    sim::TavroAudioReader::Faults faults;
    Events events;
    bool pulledOut;
  } cases[] = {
      {"noise at 20 dB", {.snrDb = 20.0}, {"dataArrive 0 status=0"}, false},
      {"a clock 2 % fast", {.drift = 0.02}, {"dataArrive 0 status=0"}, false},
      {"a clock 2 % slow", {.drift = -0.02}, {"dataArrive 0 status=0"}, false},
      // The answer comes after the command's 4 s: the timer has reported;
      // capture runs until the listener stops it (the adapter does at
      // once), so this listener hears the late answer too.
      {"a late answer", {.extraDelay = 5}, {"dataArrive -3", "dataArrive 0 status=0"}, false},
      {"a wrong check byte", {.badCheckByte = true}, {"dataArrive -3"}, false},
      {"pulled out mid-answer", {.unplugAfterBytes = 5}, {"onDeviceUnPlugged", "dataArrive -3"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plug("2");
    // The first route change after opening is not told: this one is.
    reader->unplug();
    reader->plugIn();
    env.runUntilIdle();
    listener->clear();
    reader->setFaults(c.faults);
    api->setMode(1, 0);
    api->Request_GetExtKsn();
    api->StartRec();
    // Ten seconds cover both the 4 s timer and the answer delayed by 5 s. A wrong check byte gives
    // no event of its own: the frame is dropped and the timer reports -3.
    env.advance(10);
    EXPECT_EQ(listener->events(), c.events);
    EXPECT_EQ(api->hasHeadset(), c.pulledOut ? 0 : 1);
    // In the last case the fault has pulled the reader out already.
    if (!c.pulledOut) reader->unplug();
    env.runUntilIdle();
  }
}

TEST_F(VcomTest, AMacCheckComparesTheReadersMacWithTheExpectedOne) {
  plug("2");
  api->setMode(1, 0);
  // 4 bytes of data, then the 8 whose first 4 are the MAC to expect: a
  // MAC the reader does not answer.
  api->Request_CheckMac(1, 1, {}, 0, hx("11 22 33 44  01 02 03 04 00 00 00 00"), 12);
  api->StartRec();
  env.advance(1.5);
  // The same 4 data bytes without an expected MAC. Equal MACs in both records show that the reader
  // worked on just those 4 bytes in the check too, and the second macOk shows that the old
  // expectation was cleared.
  api->Request_GetMac(1, 1, {}, 0, hx("11 22 33 44"), 4);
  api->StartRec();
  env.advance(1.5);
  const auto records = listener->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(records[0].macOk) << "the reader's MAC is not the one expected";
  EXPECT_TRUE(records[1].macOk) << "nothing expected any more";
  EXPECT_EQ(tavro_test::fieldHex(records[0].mac, records[0].macLen), tavro_test::fieldHex(records[1].mac, records[1].macLen));
}

TEST_F(VcomTest, AReplyThatPassesItsCheckButNotTheParseIsReported) {
  plug("2");
  // 'm', a payload of 2 bytes, the check byte: whole, but no header.
  const Bytes frame = hx("6D 00 02 00 02 6D");
  const auto samples = tavro_test::capturedAnswer(frame, sim::TavroCoding::Default, 8000);
  // The samples go in by blocks of 1600, the last one shorter, so the decoder has to keep its
  // state from one call to the next.
  for (std::size_t at = 0; at < samples.size(); at += 1600) {
    api->receive(std::span<const std::int16_t>(samples.data() + at, std::min<std::size_t>(1600, samples.size() - at)));
  }
  EXPECT_EQ(listener->events(), Events{"dataArrive -1"});
  // The rejected frame is kept as the last reply, so it can still be read after the -1.
  EXPECT_EQ(api->retdata(), frame);
}

TEST_F(VcomTest, TheVolumeIsTheMusicPlayers) {
  plug("2");
  api->setVloumn(40);
  EXPECT_EQ(api->getVloumn(), 40);
  api->setVloumn(100);
  EXPECT_EQ(api->getVloumn(), 100);
}

}  // namespace
