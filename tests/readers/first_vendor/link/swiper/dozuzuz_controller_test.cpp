// The swiper's controller against the simulated swiper on the jack, in
// virtual time: one command at a time, the checks before sending, the
// requests' payloads and input errors, the replies and their time-outs.
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_session.h"
#include "platform/foundation/application_state.h"
#include "platform/foundation/thread.h"
#include "tests/readers/first_vendor/link/link_test_support.h"
#include "tests/readers/first_vendor/link/swiper/swiper_fixture.h"

namespace {

using link_test::Bytes;
using link_test::hx;
using swiper_test::Heard;

using SwiperControllerTest = swiper_test::SwiperOnTheJackTest;

TEST_F(SwiperControllerTest, OneCommandAtATimeFromTheTableOfCommands) {
  // No time passes between the two requests, so the second one finds the first still running and
  // is refused with "illegal state"; the first goes on and still gets its answer.
  controller->getDOzuzuzKsn();
  controller->getFirmwareVersion();
  exchange();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"waiting for device", "illegal state", "ksn ffff9876543210e00001"}));
  EXPECT_EQ(heardIDs(), std::vector<std::uint8_t>{0x02}) << "the refused request sends nothing";
  // One tone of about 1000 Hz and 0.2 s goes with the command that was sent. A second tone would
  // mean that the refused request had reached the jack after all.
  const auto tones = reader->heardTones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].frequency, 1000, 20);
  EXPECT_NEAR(tones[0].seconds, 0.2, 0.01);

  // A name outside the command table fails the check with error -1, and the current command's name
  // must not keep the unknown one.
  EXPECT_FALSE(controller->isPassedCheckingBeforeSendCommand("kCmdSet_NoSuchCommand"));
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"error -1 ERROR: Err_URCID_1"});
  EXPECT_EQ(controller->objCmdTempData()->currCmdName, "");

  // Shared IDs answer one name always; tone entries are no IDs.
  EXPECT_EQ(controller->getCmdNameByCmdID(0x58), "kFormatID_0x58");
  EXPECT_EQ(controller->getCmdNameByCmdID(0x22), "kCmdSet_EncryptData_0x22");
  EXPECT_EQ(controller->getCmdNameByCmdID(0x1A), "kCmdSet_DOzuzuz_EncryptDataWithWK_0x1A");
  EXPECT_EQ(controller->getCmdNameByCmdID(0xD0), "");
  EXPECT_EQ(controller->getCmdNameByCmdID(0x88), "");
  // 0x77 is also the ID that MalformedAndUnknownReplies sends as an unknown command.
  EXPECT_EQ(controller->getCmdNameByCmdID(0x77), "");
}

TEST_F(SwiperControllerTest, WithoutMicrophonePermissionNothingIsSent) {
  audio::AudioSession::sharedInstance()->setRecordPermission(audio::RecordPermission::Denied);
  GA_GenericAudioController::sharedController()->isAllowMicrophoneUsage();  // the question is asked
  // The answer to the permission question must have arrived before the requests are made, since
  // they are judged by it.
  env.runUntilIdle();
  controller->getDOzuzuzKsn();
  controller->startDOzuzuzWithPinEntry();
  exchange();
  // Each request gets its own error and neither gets "waiting for device": the refusal comes
  // before that report.
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"error -16 ERROR_AUDIO_RECORDING_PERMISSION_DENIED",
                                                        "error -16 ERROR_AUDIO_RECORDING_PERMISSION_DENIED"}));
  EXPECT_TRUE(reader->heardFrames().empty());
  EXPECT_TRUE(reader->heardTones().empty());
}

TEST_F(SwiperControllerTest, KeySerialNumberFirmwareAndBatteryReplies) {
  // Each row gives the swiper its answer, makes the request and names the report. Battery 0F A0 is
  // 4000 and reads "4.000". Firmware goes by length: four bytes give the first three as decimals,
  // six give plain hex, and nine give decimals plus the last four bytes in hex, so 02 14 01 reads
  // 2.20.1. Three bytes fit no form and are a decode error.
  const struct {
    // Pointers to members let one loop make different requests and set different answers.
    void (DOzuzuzController::*request)();
    void (sim::SwiperReader::*set)(Bytes);
    Bytes answer;
    std::string heard;
  } cases[] = {
      {&DOzuzuzController::getDOzuzuzKsn, &sim::SwiperReader::setKsn, hx("00 01 AB"), "ksn 0001ab"},
      {&DOzuzuzController::getBatteryVoltage, &sim::SwiperReader::setBattery, hx("0F A0"), "battery 4.000"},
      {&DOzuzuzController::getBatteryVoltage, &sim::SwiperReader::setBattery, hx("0F"), "decode error 2"},
      {&DOzuzuzController::getFirmwareVersion, &sim::SwiperReader::setFirmware, hx("01 02 03 04"), "firmware 1.2.3"},
      {&DOzuzuzController::getFirmwareVersion, &sim::SwiperReader::setFirmware, hx("01 02 03 04 05 06"),
       "firmware 010203040506"},
      {&DOzuzuzController::getFirmwareVersion, &sim::SwiperReader::setFirmware, hx("02 14 01 00 00 1A 2B 3C 4D"),
       "firmware 2.20.1.1A2B3C4D"},
      {&DOzuzuzController::getFirmwareVersion, &sim::SwiperReader::setFirmware, hx("01 02 03"), "decode error 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    ((*reader).*c.set)(c.answer);
    ((*controller).*c.request)();
    exchange();
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", c.heard}));
    // State 0 is needed for the next row: a controller still busy would refuse its request.
    EXPECT_EQ(controller->getDOzuzuzControllerState(), 0);
  }

  // A frame with a bad check byte: the key serial number fails with "CRC".
  reader->setBadCrc(true);
  controller->getDOzuzuzKsn();
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "error -3 ERROR_FAIL_TO_GET_KSN: CRC"}));
  controller->getFirmwareVersion();
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "decode error 1"}));
}

TEST_F(SwiperControllerTest, ASwipeTimesOutAfterItsAcknowledgementOrFailsWithoutOne) {
  // Returns with the acknowledgement already received, so the swipe's long wait is running when
  // the time is noted.
  startAcknowledgedSwipe();
  const double acknowledged = env.now();
  env.advance(20);
  // Read before take(), which clears the times as well: the second reading below finds two
  // entries, not three.
  auto times = recorder->times();
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"timeout"});
  ASSERT_EQ(times.size(), 1u);
  // The acknowledgement came within the exchange; the wait is 17.5 s from it.
  EXPECT_GT(times[0] - acknowledged, 17.5 - 1.5);
  // The wait began a little before `acknowledged` was noted, so measured from there it must end
  // early, but by less than 1.5 s.
  EXPECT_LT(times[0] - acknowledged, 17.5);

  // No acknowledgement at all: the swipe is given up 2 s after the request, long before the 17.5 s
  // wait for a card could matter.
  reader->setAcknowledgement(std::nullopt);
  const double sent = env.now();
  controller->startDOzuzuz("30313233", "");
  env.advance(5);
  times = recorder->times();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"waiting for device", "error -13 ERROR_FAIL_TO_START_CARD_SWIPE"}));
  ASSERT_EQ(times.size(), 2u);
  // Virtual time makes the limit exact, so the tolerance only covers rounding.
  EXPECT_NEAR(times[1] - sent, 2.0, 1e-6);

  // A refusal of the swipe.
  reader->setAcknowledgement(hx("02 00"));
  // A refusal ends in the same error as silence, but already within the exchange.
  controller->startDOzuzuzWithRandomNumber("30313233");
  exchange();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"waiting for device", "error -13 ERROR_FAIL_TO_START_CARD_SWIPE"}));
}

TEST_F(SwiperControllerTest, RequestPayloadsAndInputErrors) {
  // In each row either `sent` or `error` decides the outcome. Amounts become digits with two
  // decimals, filled with F on the left to eight: "5" gives FFFFF500 and "12.34" gives FFFF1234.
  // Some values are changed and not refused: PIN entry mode 7 goes out as 00, and setKey(0x1234)
  // sends only the low byte, 34.
  const struct {
    const char* name;
    std::function<void(DOzuzuzController&)> request;
    // Two members are compared, the command ID and the payload; the rows leave the middle one
    // empty.
    std::optional<Heard> sent;  // nothing: an input error
    std::string error;
  } cases[] = {
      {"odd random number", [](auto& c) { c.startDOzuzuz("303", "000123"); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA: Invalid hex format."},
      {"no random number", [](auto& c) { c.startDOzuzuzWithRandomNumber(""); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA: Random number is null."},
      {"random number and data", [](auto& c) { c.startDOzuzuz("3132", "000123"); },
       Heard{0x1C, {}, hx("0000 3132 000123")}, ""},
      {"random number only", [](auto& c) { c.startDOzuzuz("3132", ""); }, Heard{0x1C, {}, hx("0000 3132")}, ""},
      {"plain swipe", [](auto& c) { c.startDOzuzuz(); }, Heard{0x07, {}, hx("000000")}, ""},
      {"working keys", [](auto& c) { c.startDOzuzuz(2, {"1111", "2222"}, {"AA", "BB"}); },
       Heard{0x07, {}, hx("000002 00 1111 AA 01 2222 BB")}, ""},
      {"too few keys", [](auto& c) { c.startDOzuzuz(2, {"1111"}, {"AA"}); }, std::nullopt,
       "error -8 ERROR_WORKING_KEYS_INPUT_ERROR"},
      {"amount 5", [](auto& c) { c.startDOzuzuz("5", 0, 0, {}, {}); }, Heard{0x1E, {}, hx("0000 FFFFF500 00 00")}, ""},
      {"amount 12.34", [](auto& c) { c.startDOzuzuz("12.34", 0, 16, {}, {}); },
       Heard{0x1E, {}, hx("0000 FFFF1234 10 00")}, ""},
      {"amount 1000000", [](auto& c) { c.startDOzuzuz("1000000", 0, 0, {}, {}); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA - Amount out of range 2."},
      {"amount 0.00", [](auto& c) { c.startDOzuzuz("0.00", 0, 0, {}, {}); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA - Amount out of range 2."},
      {"amount 1,000.00", [](auto& c) { c.startDOzuzuz("1,000.00", 0, 0, {}, {}); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA - Invalid amount format 1."},
      {"amount 1a", [](auto& c) { c.startDOzuzuz("1a", 0, 0, {}, {}); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA - Amount is not numerical."},
      {"key length 12", [](auto& c) { c.startDOzuzuzWithPinEntry(0, 12, {}, {}); }, std::nullopt,
       "error -8 ERROR_WORKING_KEYS_INPUT_ERROR"},
      {"PIN entry mode 7", [](auto& c) { c.startPINEntry(7); }, Heard{0x10, {}, hx("0000 00")}, ""},
      {"master key length 20", [](auto& c) { c.setMasterKey("0011", 20); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA"},
      {"set key", [](auto& c) { c.setKey(0x1234); }, Heard{0x23, {}, hx("0000 34")}, ""},
      {"no encryption data", [](auto& c) { c.encryptData(""); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA: Data is null."},
      {"data with a random number", [](auto& c) { c.encryptData(std::string(32, '1'), "ABCDEF"); },
       Heard{0x1A, {}, hx("0000 ABCDEF" + std::string(32, '1'))}, ""},
      {"short data", [](auto& c) { c.encryptData("11", "ABCDEF"); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA: Wrong data length."},
      {"mac method without length", [](auto& c) {
         // Method 4 needs a "macLength" among the settings; this row leaves it out.
         c.encryptDataWithSettings({{"encryptionMethod", 4}, {"encryptionKeySource", 0},
                                    {"encryptionPaddingMethod", 0}, {"data", "00"}});
       },
       std::nullopt, "error -12 ERROR_INVALID_INPUT_DATA: Invalid macLength 1."},
      {"vector of 20 digits", [](auto& c) {
         // Twenty hex digits are ten bytes, a length that is refused for an initial vector.
         c.encryptDataWithSettings({{"encryptionMethod", 0}, {"encryptionKeySource", 0},
                                    {"encryptionPaddingMethod", 0}, {"data", "00"},
                                    {"initialVector", std::string(20, '0')}});
       },
       std::nullopt, "error -12 ERROR_INVALID_INPUT_DATA: Invalid initialVector 1"},
      {"key count out of range", [](auto& c) { c.setMasterKey(4, 16, {"11"}, {"22"}); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA: Number of working keys must be between 1 to 3"},
      {"short check value", [](auto& c) { c.setMasterKey(1, 8, {"0011223344556677"}, {"ABCD"}); }, std::nullopt,
       "error -12 ERROR_INVALID_INPUT_DATA: Invalid kcvOfWorkingKeys[0], must be at least 3 bytes"},
  };
  // The rows look at what is sent, so the swiper stays silent and no reply adds to the picture.
  reader->setAcknowledgement(std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The swiper keeps its commands from row to row, so each row is judged by how many were added.
    const std::size_t before = reader->heardCommands().size();
    c.request(*controller);
    // Longer than the 2 s wait for an acknowledgement, so an unanswered request has run out by
    // then.
    env.advance(2.5);
    const auto heard = recorder->take();
    const auto commands = reader->heardCommands();
    if (c.sent) {
      // Must stop the test on failure: with no new command, back() would be the previous row's
      // command or, in an empty list, undefined.
      ASSERT_EQ(commands.size(), before + 1);
      EXPECT_EQ(commands.back().cmdID, c.sent->cmdID);
      EXPECT_EQ(link_test::hexOf(commands.back().payload), link_test::hexOf(c.sent->payload));
    } else {
      EXPECT_EQ(commands.size(), before);
      ASSERT_FALSE(heard.empty());
      // Looks at the last report only, so reports made before the error do not matter.
      EXPECT_EQ(heard.back(), c.error);
    }
    // Ends whatever the row left running and drops its reports, so the next row starts from an
    // idle controller.
    controller->stopDOzuzuz();
    env.runUntilIdle();
    recorder->take();
  }
}

TEST_F(SwiperControllerTest, AcknowledgementsOfKeysEncryptionAndPinLocations) {
  // An acknowledgement starting with 00 is a failure here, and its two bytes appear in the error's
  // text as 0005.
  reader->setAcknowledgement(hx("00 05"));
  controller->encryptData("0011");
  exchange();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"waiting for device", "error -15 ERROR_FAIL_TO_ENCRYPT_DATA - 0005"}));

  reader->setAcknowledgement(hx("01 00"));
  // 48 hex digits are 24 bytes, matching the length given; a length of 20 is refused in the table
  // of the previous test.
  controller->setMasterKey(std::string(48, 'A'), 24);
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "key set"}));

  // A PIN key location goes without a tone and waits for its
  // acknowledgement: a second one meanwhile is dropped.
  reader->setAcknowledgement(std::nullopt);
  // The swiper's tones add up over the whole test, so the silent command is checked against the
  // count before it.
  const std::size_t tones = reader->heardTones().size();
  controller->sendPINKeyLocation(12);
  controller->sendPINKeyLocation(3);
  exchange();
  const auto commands = reader->heardCommands();
  EXPECT_EQ(commands.back().cmdID, 0x20);
  EXPECT_EQ(link_test::hexOf(commands.back().payload), "000000") << "position 12 sends the key byte 00";
  EXPECT_EQ(reader->heardTones().size(), tones);
  // Counts over all commands heard so far: one 0x20 means that location 3 was dropped and not
  // queued for later.
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const Heard& h) { return h.cmdID == 0x20; }), 1);
  EXPECT_TRUE(recorder->take().empty());
  // With no acknowledgement the wait is still open after the exchange; stopping is what clears it
  // here, so that the next request can start afresh.
  EXPECT_TRUE(controller->isWaitingKeyPinAck());
  controller->stopDOzuzuz();
  EXPECT_FALSE(controller->isWaitingKeyPinAck());

  // The generic encryption: acknowledged, then its answer with TLV items.
  reader->setAcknowledgement(hx("01 00"));
  controller->encryptDataWithSettings({{"encryptionMethod", 0}, {"encryptionKeySource", 0},
                                       {"encryptionPaddingMethod", 0}, {"data", "0102"}});
  exchange();
  ASSERT_EQ(reader->heardCommands().back().cmdID, 0x22);
  // The generic encryption shares command ID 0x22, so the set ID 0002 is checked too.
  EXPECT_EQ(link_test::hexOf(reader->heardCommands().back().cmdSetID), "0002");
  // The items are tag, length, value: 06 with two bytes is the encrypted data, 07 with four is the
  // MAC. In the last one 82 says that two length bytes follow, low byte first, so 01 00 means one
  // byte: 5A.
  reader->answer(reader->generic(hx("0002"), hx("06 02 ABCD 07 04 01020304 02 82 0100 5A")));
  exchange();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"waiting for device",
                                      R"(encrypted {"encData":"ABCD","mac":"01020304","randomNumber":"5A"})"}));
}

TEST_F(SwiperControllerTest, MalformedAndUnknownReplies) {
  // Wraps a payload in the swiper's own frame for the given ID, so that only the ID or the
  // contents are wrong.
  const auto c04 = [this](std::uint8_t id, const Bytes& payload) { return reader->c04(id, payload); };
  struct Case {
    const char* name;
    std::function<void(DOzuzuzController&)> start;
    Bytes answer;
    std::string heard;
  };
  // One reply can mean different things: a lone FE is a CRC error during a swipe but a plain
  // decode error otherwise. In the extended replies the outer length is right and the inner one is
  // too long: 07 covers C0 0A and five bytes, yet 0A announces ten; 04 covers 80 08 and two bytes,
  // yet 08 announces eight.
  const Case cases[] = {
      {"unknown command ID", [](auto& c) { c.getFirmwareVersion(); }, c04(0x77, hx("00")), "error -1 ERROR: NRC"},
      {"swipe error CRC during a swipe", [](auto& c) { c.startDOzuzuz("3132", ""); }, hx("FE"), "decode error 1"},
      {"swipe error timeout during a swipe", [](auto& c) { c.startDOzuzuz("3132", ""); }, hx("F0"), "timeout"},
      {"swipe error CRC without a swipe", [](auto& c) { c.getFirmwareVersion(); }, hx("FE"), "decode error 2"},
      {"one-byte acknowledgement", [](auto& c) { c.startDOzuzuz("3132", ""); }, c04(0xF1, hx("01")),
       "decode error 2"},
      {"empty PIN key response", [](auto& c) { c.startPINEntry(); }, c04(0x98, {}), "decode error 2"},
      {"extended PIN block short of its KSN",
       [](auto& c) { c.startPINEntry(); },
       link_test::withCrc8(hx("99 FF 07 C0 0A 0102030405")), "error -1 ERROR - Invalid Data 99"},
      {"extended encryption reply short of its data",
       [](auto& c) { c.encryptData("0011"); },
       link_test::withCrc8(hx("1A FF 04 80 08 0102")), "decode error 2"},
  };
  // Leaves the prepared answer as the only thing the controller hears.
  reader->setAcknowledgement(std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.start(*controller);
    // Set after the request but before exchange() moves the clock, so it is in place when the
    // command reaches the swiper.
    reader->answerNextWith(c.answer);
    exchange();
    auto heard = recorder->take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), c.heard);
    // Even a reply that makes no sense must end the command, or the controller would refuse every
    // later request.
    EXPECT_EQ(controller->getDOzuzuzControllerState(), 0);
  }
}

TEST_F(SwiperControllerTest, StoppingReportsAnInterruptionOnlyWhenACommandRan) {
  // Nothing is running yet, so there is nothing to interrupt and nothing to report.
  controller->stopDOzuzuz();
  env.runUntilIdle();
  EXPECT_TRUE(recorder->take().empty());
  startAcknowledgedSwipe();
  controller->stopDOzuzuz();
  // Goes past the 17.5 s wait for a card: a wait left running would add "timeout" after
  // "interrupted".
  env.advance(20);
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"interrupted"}) << "the stopped swipe's wait ends too";
  // The other way to stop follows the same rule: with the swipe already ended it reports nothing.
  controller->performSelector_stopDOzuzuz();
  env.advance(1);
  EXPECT_TRUE(recorder->take().empty());
}

TEST_F(SwiperControllerTest, APDUsOneByOneAndInABatch) {
  controller->exchangeAPDU("00A40400");
  exchange();
  EXPECT_EQ(link_test::hexOf(reader->heardCommands().back().payload), "0000000400A40400");
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "apdu 9000"}));

  controller->batchExchangeAPDU({{"first", {"7", "20240506", "00B2"}}, {"second", {"01", "20240507", "00B4"}}});
  // The two APDUs go one after the other, each as a command of its own, which takes longer than a
  // single exchange.
  env.advance(3);
  const auto commands = reader->heardCommands();
  ASSERT_GE(commands.size(), 3u);
  // The batch's commands are the last two heard; the single APDU came before them.
  EXPECT_EQ(commands[commands.size() - 2].payload, hx("0000000A 07 20240506 00B2")) << "key index 7 goes as 07";
  EXPECT_EQ(commands.back().payload, hx("0000000A 01 20240507 00B4"));
  // The answers are gathered under their keys and reported once, at the end, with one "waiting for
  // device" for the whole batch.
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"waiting for device", R"(batch {"first":"9000","second":"9000"})"}));

  // An entry must have three parts: key index, the eight digits and the APDU. This one lacks the
  // APDU and is refused before anything is sent.
  controller->batchExchangeAPDU({{"bad", {"7", "20240506"}}});
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(),
            std::vector<std::string>{"error -12 ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3."});
}

TEST_F(SwiperControllerTest, BlockingRequestsAnswerTheirResultOrNothing) {
  // A blocking request waits: it runs on a thread of its own while the
  // clock moves.
  platform::Thread caller("caller");
  caller.start();
  // Set after `result` is written on the caller's thread, so once the test sees it true, reading
  // `result` is free of a race.
  std::atomic<bool> done{false};
  std::string result;
  const auto ask = [&](std::string (DOzuzuzController::*request)()) {
    // Cleared before the work is handed over; clearing it later could wipe out an answer that came
    // quickly.
    done = false;
    // `request` is copied because it is a parameter of `ask` and may be gone when the thread gets
    // to it; `result` and `done` outlive the work and are taken by reference.
    caller.perform([&, request, c = controller] {
      result = ((*c).*request)();
      done = true;
    });
  };
  ask(&DOzuzuzController::getDOzuzuzKsn_BlockMode);
  env.advance(1.5);
  ASSERT_TRUE(env.runUntil([&] { return done.load(); }));
  EXPECT_EQ(result, "ffff9876543210e00001");
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"waiting for device"}) << "the result goes to the request";

  // A swiper that never answers: the blocking call must still return once the time-out has passed,
  // with no result, while the error goes to the delegate.
  reader->setFaults({.silent = true});
  ask(&DOzuzuzController::getFirmwareVersion_BlockMode);
  env.advance(3);
  ASSERT_TRUE(env.runUntil([&] { return done.load(); }));
  EXPECT_EQ(result, "");
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"waiting for device", "error -4 ERROR_FAIL_TO_GET_FIRMWARE_VERSION"}));

  audio::AudioSession::sharedInstance()->setRecordPermission(audio::RecordPermission::Denied);
  GA_GenericAudioController::sharedController()->isAllowMicrophoneUsage();
  env.runUntilIdle();
  ask(&DOzuzuzController::getBatteryVoltage_BlockMode);
  // The clock is not advanced before this, so the call has to return because of the refusal and
  // not through a time-out.
  ASSERT_TRUE(env.runUntil([&] { return done.load(); })) << "a refused request is not waited for";
  EXPECT_EQ(result, "");
}

TEST_F(SwiperControllerTest, VersionsStatesAndTheReturnToTheForeground) {
  EXPECT_EQ(controller->getApiVersion(), "2.20.1");
  EXPECT_EQ(controller->getApiBuildNumber(), "1162.133.242.A1B0B1.1136.T0.ELV1");
  EXPECT_EQ(controller->getIntegratedApiVersion(), (platform::Value{{"DOzuzuz", "2.20.1"}}));
  EXPECT_EQ(controller->getIntegratedApiBuildNumber(),
            (platform::Value{{"DOzuzuz", "1162.133.242.A1B0B1.1136.T0.ELV1"}}));
  EXPECT_EQ(DOzuzuzController::getControllerStateString(2), "Recording");
  // A number without a name of its own gets this fixed text.
  EXPECT_EQ(DOzuzuzController::getControllerStateString(9), "Uncatched State");
  // The text looked for comes first and the text searched second; positions count from 0, and -1
  // means not found.
  EXPECT_EQ(DOzuzuzController::indexOf("23", "0123"), 2);
  EXPECT_EQ(DOzuzuzController::indexOf("9", "0123"), -1);

  auto hub = GA_GenericAudioController::sharedController();
  ASSERT_TRUE(hub->startGA_GenericAudioController());
  // Kept to compare with the unit in use after the return to the foreground: a different one shows
  // that audio was rebuilt and not just resumed.
  const auto unit = hub->objAudioPlayerAndRecorder()->audioUnit();
  platform::setApplicationState(platform::ApplicationState::Background);
  platform::setApplicationState(platform::ApplicationState::Active);
  EXPECT_NE(hub->objAudioPlayerAndRecorder()->audioUnit(), unit) << "audio started again";
  // The flag marks the stop that the restart itself caused; the next audio-stopped event uses it
  // up.
  EXPECT_TRUE(controller->isJustStoppedAudioBeforeEnterForeground());
  controller->onEvent(GA_Event_AudioStopped);
  EXPECT_FALSE(controller->isJustStoppedAudioBeforeEnterForeground());

  // Done last because it takes down the shared audio; the request after it shows that no separate
  // start is needed.
  controller->releaseAudioResource();
  EXPECT_TRUE(hub->isReleasedAudioResource());
  controller->getDOzuzuzKsn();
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "ksn ffff9876543210e00001"}))
      << "the next command rebuilds everything";
}

}  // namespace
