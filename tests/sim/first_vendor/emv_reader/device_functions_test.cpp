// What the simulated EMV readers play of the reader's device functions,
// heard by the real unified controller: the audio reader's device
// information and key serial numbers, data and a PIN enciphered, a session
// key, its terminal settings read and updated, update and echo data; the
// PIN pad's phone-number entry on its keypad; a print answered at once by
// both, which have no printer; and the PIN pad with old firmware printing
// receipts, each asked for in turn and kept as printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"
#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/support/advance_until.h"

namespace {

using Bytes = platform::bytes::Bytes;

// The generic callbacks of that name ("PS_onReturnKsn:") the delegate got.
std::vector<EmvWrapper> callbacksNamed(const EmvRecordingDelegate& delegate, const std::string& name) {
  // The matches keep the order in which they arrived, so front() is the earliest. An entry whose
  // name is absent or is not a string is passed over rather than counted as a failure.
  std::vector<EmvWrapper> out;
  for (const auto& d : delegate.generic) {
    const platform::Value* callback = d.find(kKey_Wrapper_CallbackName);
    if (callback && callback->is_string() && callback->get<std::string>() == name) out.push_back(d);
  }
  return out;
}

// Hex text of `bytes` bytes counting up from 00 (wrapping after FF).
std::string countingHex(std::size_t bytes) {
  Bytes data;
  // The cast keeps the low byte, so 256 gives 00 again. Each byte becomes two digits: 80 bytes
  // give 160 characters, from 00 up to 4F.
  for (std::size_t i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(i));
  return platform::bytes::hexEncode(data, true);
}

// A print asked of a reader with current firmware, which has no printer:
// its answer comes at once (well before the 10 s the controller would
// wait for a reader that says nothing), names why, and leaves the reader
// free: the device information asked next is answered. `waitFor` runs the
// virtual clock.
void expectAPrintAnsweredAtOnce(EmvDeviceController& controller, EmvRecordingDelegate& delegate,
                                const std::function<bool(const std::function<bool()>&, double)>& waitFor) {
  // Callbacks of earlier calls are dropped, so that the count of exactly one error below speaks of
  // this print alone.
  delegate.generic.clear();
  controller.startPrinting(2, 10, 60);
  // A failed ASSERT leaves this helper at once, not the test that called it. That is needed here,
  // because errors.front() below must have an entry to refer to.
  ASSERT_TRUE(waitFor([&] { return !callbacksNamed(delegate, "PS_onError:").empty(); }, 2))
      << ::testing::PrintToString(delegate.calls);
  const std::vector<EmvWrapper> errors = callbacksNamed(delegate, "PS_onError:");
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(delegate.calls);
  EXPECT_EQ(getDictData_GlobalEmvEnum(errors.front(), kKey_Wrapper_EnumValue1),
            GlobalEmvEnum_ErrorType_CommandNotAvailable);
  EXPECT_EQ(getDictData_StringData(errors.front(), kKey_Wrapper_StringData1),
            "ErrorType_CommandNotAvailable: Command not available, please update firmware.");
  EXPECT_TRUE(callbacksNamed(delegate, "PS_onRequestPrinterData:").empty());
  controller.getDeviceInfo();
  EXPECT_TRUE(waitFor([&] { return !callbacksNamed(delegate, "PS_onReturnDeviceInfo:").empty(); }, 3))
      << ::testing::PrintToString(delegate.calls);
  // Counted again once the next command is answered: the print must not report a second error
  // late, while the device information is being fetched.
  EXPECT_EQ(callbacksNamed(delegate, "PS_onError:").size(), 1u) << ::testing::PrintToString(delegate.calls);
}

class AudioReaderDeviceFunctionsTest : public EmvReaderTest {
 protected:
  void SetUp() override {
    EmvReaderTest::SetUp();
    reader->cards();
    identify();
    // What identifying the reader reported is dropped, so that a test starts with no generic
    // callbacks.
    delegate->generic.clear();
  }
  // Makes the call, then waits for the one answer of that name.
  EmvWrapper answerTo(const std::function<void()>& call, const std::string& name) {
    // Cleared before the call and not after it: an older answer of the same name cannot pass for
    // the new one, and an answer that comes during the call itself is kept.
    delegate->generic.clear();
    call();
    const bool answered = waitFor([&] { return !callbacksNamed(*delegate, name).empty(); }, 15);
    // EXPECT and not ASSERT, because GoogleTest's fatal checks work only in functions that return
    // void. A missing answer is therefore recorded as a failure, and the empty wrapper returned
    // below takes the place of front() on an empty list.
    EXPECT_TRUE(answered) << name << "\n" << ::testing::PrintToString(delegate->calls);
    EXPECT_EQ(lastError().second, "") << name;
    return answered ? callbacksNamed(*delegate, name).front() : EmvWrapper{};
  }
};

TEST_F(AudioReaderDeviceFunctionsTest, DeviceInformationCarriesVersionsBatteryTracksAndKeySerialNumbers) {
  const platform::Value info =
      getDictData_DictData(answerTo([&] { controller->getDeviceInfo(); }, "PS_onReturnDeviceInfo:"));
  // The whole dictionary is compared, so a missing or an additional entry fails as well. The four
  // key serial numbers differ only in the sixth digit from the end (A for the PIN, E for EMV, B
  // for tracks, C for the MAC), which is how the enciphering test tells which key was used.
  const platform::Value expected = {{"hardwareVersion", "DR-HW2"},
                                    {"formatID", "3C"},
                                    {"applicationVersion", "1.0.3"},
                                    {"bootLoaderVersion", "1.0.0"},
                                    {"firmwareVersion", "3.40"},
                                    {"batteryLevel", "3.700"},
                                    {"batteryPercentage", "42"},
                                    {"isCharging", false},
                                    {"isUsbConnected", false},
                                    {"isSupportedTrack1", true},
                                    {"isSupportedTrack2", true},
                                    {"isSupportedTrack3", true},
                                    {"pinKsn", "FFFF9876543210A00001"},
                                    {"emvKsn", "FFFF9876543210E00001"},
                                    {"trackKsn", "FFFF9876543210B00001"},
                                    {"macKsn", "FFFF9876543210C00001"},
                                    {"csn", "1122334455"},
                                    {"uid", "0A0B0C0D"}};
  EXPECT_EQ(info, expected) << info.dump();

  const platform::Value ksn = getDictData_DictData(answerTo([&] { controller->getKsn(); }, "PS_onReturnKsn:"));
  // The same serial numbers as in the device information just read: asking for them does not move
  // their counters on.
  const platform::Value expectedKsn = {{"pinKsn", "FFFF9876543210A00001"}, {"emvKsn", "FFFF9876543210E00001"},
                                       {"trackKsn", "FFFF9876543210B00001"}, {"macKsn", "FFFF9876543210C00001"},
                                       {"csn", "1122334455"},                {"uid", "0A0B0C0D"}};
  EXPECT_EQ(ksn, expectedKsn) << ksn.dump();
}

TEST_F(AudioReaderDeviceFunctionsTest, DataAndAPinComeBackEncipheredWithTheirKeySerialNumber) {
  // One block of the link, and data that goes in several.
  for (const std::string& data : {countingHex(80), countingHex(2408)}) {
    const EmvWrapper answer =
        answerTo([&] { controller->encryptData(data); }, "PS_onReturnEncryptDataResult:");
    const std::string enciphered = getDictData_StringData(answer, kKey_Wrapper_StringData1);
    // The answer has as many digits as the data sent, 160 for the 80 bytes and 4816 for the 2408,
    // so nothing is lost or added where the longer data are split and joined again.
    EXPECT_EQ(enciphered.size(), data.size());
    EXPECT_NE(enciphered, data) << "the data are hidden";
    // This is the serial number reported as emvKsn. The PIN below comes back with the one reported
    // as pinKsn, so mixing up the two keys would show.
    EXPECT_EQ(getDictData_StringData(answer, kKey_Wrapper_StringData2), "FFFF9876543210E00001");
    EXPECT_TRUE(getDictData_BoolValue(answer));
  }

  const EmvWrapper pin =
      answerTo([&] { controller->encryptPin("9274", "9876543210987654321"); }, "PS_onReturnEncryptPinResult:");
  const std::string block = getDictData_StringData(pin, kKey_Wrapper_StringData1);
  // Sixteen hex digits are one block of 8 bytes, whatever the length of the PIN and of the account
  // number passed with it.
  EXPECT_EQ(block.size(), 16u) << block;
  EXPECT_EQ(block.find("9274"), std::string::npos) << "the block hides the PIN: " << block;
  EXPECT_EQ(getDictData_StringData(pin, kKey_Wrapper_StringData2), "FFFF9876543210A00001");
}

TEST_F(AudioReaderDeviceFunctionsTest, TheReaderTakesASessionKeyOfTheRightLengths) {
  const EmvWrapper taken = answerTo(
      [&] {
        // The key has 32 hex digits (16 bytes) and its check value 6 (3 bytes).
        controller->injectSessionKey(
            platform::Value{{"encSK", "9a1c47e0d25bf386a0c5e17b94d28f03"}, {"kcv", "8e1a04"}, {"index", 1}});
      },
      "PS_onReturnInjectSessionKeyResult:");
  EXPECT_TRUE(getDictData_BoolValue(taken));
  // The key was passed in small letters and is kept in capitals, so the comparison is with the
  // capital form.
  EXPECT_EQ(reader->cards().lastSessionKey(), "9A1C47E0D25BF386A0C5E17B94D28F03");
}

TEST_F(AudioReaderDeviceFunctionsTest, TerminalSettingsAreReadAndUpdatedByTag) {
  // Reads the tags and returns their TLV text. The status is checked on each read, so a request
  // for nothing but an unknown tag must still succeed, with an empty text.
  const auto read = [&](const std::string& tags) {
    const EmvWrapper answer =
        answerTo([&] { controller->readTerminalSetting(tags); }, "PS_onReturnReadTerminalSettingResult:");
    EXPECT_EQ(getDictData_GlobalEmvEnum(answer, kKey_Wrapper_EnumValue1), GlobalEmvEnum_TerminalSettingStatus_0) << tags;
    return getDictData_StringData(answer, kKey_Wrapper_StringData1);
  };
  // The first answer splits into tag 9F1A, length 02, value 0156, then tag 5F2A, length 02, value
  // 0156. The tags are asked for in one string with no separator between them.
  const struct {
    const char* tags;
    const char* values;  // the TLV read, in the order asked
  } reads[] = {
      {"9F1A5F2A", "9F1A0201565F2A020156"},
      {"9F35DF7F", "9F350122"},  // a tag the reader lacks is left out
      {"DF7F", ""},
  };
  for (const auto& r : reads) EXPECT_EQ(read(r.tags), r.values) << r.tags;

  // Two settings in one update: 9F1A with the two bytes 0840, and 9F35 with the single byte A2.
  const EmvWrapper updated =
      answerTo([&] { controller->updateTerminalSetting("9F1A0208409F3501A2"); }, "PS_onReturnUpdateTerminalSettingResult:");
  EXPECT_EQ(getDictData_GlobalEmvEnum(updated, kKey_Wrapper_EnumValue1), GlobalEmvEnum_TerminalSettingStatus_0);
  EXPECT_EQ(reader->cards().terminalSettings().at("9F1A"), "0840");
  // Reading both tags in the order they were sent gives back exactly the text of the update, which
  // shows that the second setting was stored as well as the first.
  EXPECT_EQ(read("9F1A9F35"), "9F1A0208409F3501A2");

  // TLV whose length runs past its end changes nothing.
  const EmvWrapper refused =
      answerTo([&] { controller->updateTerminalSetting("9F1A050840"); }, "PS_onReturnUpdateTerminalSettingResult:");
  // The length 05 announces five bytes, but only 08 and 40 follow. The value checked next is the
  // one from the successful update before, so a partly applied change would be noticed only if it
  // differed from 0840.
  EXPECT_NE(getDictData_GlobalEmvEnum(refused, kKey_Wrapper_EnumValue1), GlobalEmvEnum_TerminalSettingStatus_0);
  EXPECT_EQ(reader->cards().terminalSettings().at("9F1A"), "0840");
}

TEST_F(AudioReaderDeviceFunctionsTest, UpdateDataIsTakenAndAnEchoAnsweredWithoutACallback) {
  // Twenty digits taken 250 times make 5000 digits, which are 2500 bytes of update data.
  std::string update;
  for (int i = 0; i < 250; ++i) update += "AA11BB22CC33DD44EE55";
  const EmvWrapper taken = answerTo([&] { controller->ota(update); }, "PS_onReturnOtaResult:");
  EXPECT_EQ(getDictData_StringData(taken, kKey_Wrapper_StringData1), "00");

  // Emptied here so that the check for no callbacks does not see those of the update before.
  delegate->calls.clear();
  controller->echo_Internal(platform::Value{{"dataString", std::string(1198, 'F')}});
  // The echo data go in blocks of the link.
  const auto echoed = [&] {
    const auto joined = reader->firmware().joinedPhoneCommands();
    return std::count_if(joined.begin(), joined.end(),
                         [](const Bytes& c) { return c.size() > 2 && c[0] == 0x80 && c[1] == 0x0E; }) == 1;
  };
  ASSERT_TRUE(waitFor(echoed, 10));
  EXPECT_EQ(callsAfter(0, 2), std::vector<std::string>{}) << "the echo's answer makes no callback";
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle) << "the answer ends the wait";
}

TEST_F(AudioReaderDeviceFunctionsTest, WithoutAKeypadPhoneNumberEntryIsCancelledAtOnce) {
  // The entry still ends with a callback, though nobody cancelled it. The PIN pad gives the same
  // result when the phone cancels, so the result alone does not tell the two apart.
  const EmvWrapper answer = answerTo([&] { controller->startGetPhoneNumber(); }, "PS_onReturnPhoneNumber:");
  EXPECT_EQ(getDictData_GlobalEmvEnum(answer, kKey_Wrapper_EnumValue1), GlobalEmvEnum_PhoneEntryResult_Cancel);
  EXPECT_FALSE(reader->cards().takesPhoneNumber());
}

TEST_F(AudioReaderDeviceFunctionsTest, TheChipCardInTheSlotIsPoweredAndCarriesOutApdus) {
  const auto powerOn = [&] {
    return getDictData_BoolValue(answerTo([&] { controller->powerOnIcc(); }, "PS_onReturnPowerOnIccResult:"));
  };
  const auto apdu = [&](const std::string& command) {
    return answerTo(
        [&] {
          controller->genericEmvDeviceFunction(EmvWrapper(platform::Value{{kKey_Wrapper_FunctionName, "sendApdu"},
                                                                          {kKey_Wrapper_StringData1, command},
                                                                          {kKey_Wrapper_EnumValue1, 1},
                                                                          {kKey_Wrapper_IntValue1, 8}}));
        },
        "PS_onReturnApduResult:");
  };
  // This must come before the card is inserted: the same call is answered both times, first as a
  // failure and then as a success.
  EXPECT_FALSE(powerOn()) << "no card in the slot";

  reader->cards().insert(sim::emvChipCard());
  EXPECT_TRUE(powerOn());
  EXPECT_TRUE(reader->cards().chipPowered());
  // The length counts bytes, not digits: the 24 hex digits of the answer to reset are 12 bytes.
  // This text is looked for among the delegate's recorded calls, apart from the generic callback
  // that powerOn waits for.
  const std::string poweredOn = "powerOnIcc {\"isSuccess\":true,\"ksn\":\"FFFF9876543210E00001\","
                                "\"atr\":\"3B6800000073C84013009000\",\"atrLength\":12}";
  EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), poweredOn), 1)
      << ::testing::PrintToString(delegate->calls);

  const EmvWrapper carriedOut = apdu("9a9077f43030b50b");
  EXPECT_TRUE(getDictData_BoolValue(carriedOut));
  // The card returns no data, only the status word 9000, which is success in ISO 7816. Its two
  // bytes are the length checked next.
  EXPECT_EQ(getDictData_StringData(carriedOut, kKey_Wrapper_StringData1), "9000");
  EXPECT_EQ(getDictData_IntValue(carriedOut, kKey_Wrapper_IntValue1), 2);
  EXPECT_EQ(reader->cards().chipApdus(), std::vector<std::string>{"9A9077F43030B50B"});

  EXPECT_TRUE(getDictData_BoolValue(answerTo([&] { controller->powerOffIcc(); }, "PS_onReturnPowerOffIccResult:")));
  EXPECT_FALSE(getDictData_BoolValue(apdu("00B2011400000000"))) << "an unpowered card takes no APDU";
  // Still only the APDU from before the power-off: the reader answered the refused one itself,
  // without passing it to the card.
  EXPECT_EQ(reader->cards().chipApdus().size(), 1u);
}

TEST_F(AudioReaderDeviceFunctionsTest, VovodApdusComeBackEncipheredWithTheCardsStatusWord) {
  reader->cards().insert(sim::emvChipCard());
  const std::string single = "00A4040008A000000333010101";
  const std::string answer = getDictData_StringData(
      answerTo([&] { controller->vovodExchangeApdu(single); }, "PS_onReturnVovodExchangeApduResult:"),
      kKey_Wrapper_StringData1);
  // The command has 26 digits and the answer 30: a part as long as the command, then the four
  // digits of the status word, which stay readable. Nothing here calls powerOnIcc first; the card
  // only has to be in the slot.
  EXPECT_EQ(answer.size(), single.size() + 4) << answer;
  EXPECT_TRUE(answer.ends_with("9000")) << answer;
  EXPECT_NE(answer.substr(0, single.size()), single) << "enciphered";

  const platform::Value batch = {{"1", platform::Value::array({"13", "20130307111735", "80FA00000831323334"})},
                                 {"2", platform::Value::array({"15", "20130307111735", "80FA000008AABBCCDD"})}};
  const platform::Value results = getDictData_DictData(
      answerTo([&] { controller->vovodBatchExchangeApdu(batch); }, "PS_onReturnVovodBatchExchangeApduResult:"));
  // The results come back under the keys of the request, so an answer is matched to its entry by
  // key and not by position.
  ASSERT_EQ(results.size(), 2u) << results.dump();
  for (const char* key : {"1", "2"}) {
    EXPECT_TRUE(platform::stringOf(results, key).ends_with("9000")) << key << " " << results.dump();
  }
}

TEST_F(AudioReaderDeviceFunctionsTest, APrintIsAnsweredAtOnceAsACommandTheReaderDoesNotHave) {
  // The wait is a member of the fixture, so it is handed over as a function; that lets the audio
  // reader and the PIN pad share the same check.
  expectAPrintAnsweredAtOnce(*controller, *delegate, [&](const auto& done, double s) { return waitFor(done, s); });
}

// Init asked while a print waits for the reader's answer (the console's
// "Init 0x50" tapped right after "Print") is refused naming the print, and
// the print still ends with its outcome: Init sent over it would have left
// the print's answer unread and the print unended.
TEST_F(AudioReaderDeviceFunctionsTest, InitAskedDuringAPrintIsRefusedNamingItAndThePrintEnds) {
  // Taken as a starting point, so that an Init sent during the set-up does not count against the
  // test.
  const int inits = reader->firmware().initCount();
  controller->startPrinting(2, 10, 60);
  // Nothing waits between the two calls, so Init is asked while the print is still open.
  controller->init0x50();
  // Two errors are due, in this order: the refusal of Init, then the outcome of the print. The
  // wait accepts more than two so that it can end, and the exact count below then rejects a third.
  ASSERT_TRUE(waitFor([&] { return callbacksNamed(*delegate, "PS_onError:").size() >= 2; }, 2))
      << ::testing::PrintToString(delegate->calls);
  std::vector<std::string> errors;
  for (const EmvWrapper& e : callbacksNamed(*delegate, "PS_onError:")) {
    errors.push_back(getDictData_StringData(e, kKey_Wrapper_StringData1));
  }
  // Whether the print has gone out by the time Init is asked depends on
  // the send thread: either way the refusal names the print and its wait.
  ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
  EXPECT_THAT(errors[0], ::testing::AnyOf("Init 0x50 is refused: Print waits for the reader's answer",
                                          "Init 0x50 is refused: Print waits for the reader to print"));
  EXPECT_EQ(errors[1], "ErrorType_CommandNotAvailable: Command not available, please update firmware.");
  EXPECT_EQ(reader->firmware().initCount(), inits) << "no Init went over the print";
}

// The PIN pad in range, connected to the controller.
class PadDeviceFunctionsTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    pad->switchOn();
    env.runUntilIdle();
    controller->scanBTv4({"DireRuz"});
    ASSERT_TRUE(waitFor([&] { return !delegate->foundPeripherals.empty(); }, 3));
    controller->connectBTv4(delegate->foundPeripherals.front());
    ASSERT_TRUE(waitFor([&] { return std::count(delegate->calls.begin(), delegate->calls.end(), "btv4ConnectedWith") > 0; }, 5))
        << ::testing::PrintToString(delegate->calls);
    // The condition is never true, so this just lets half a second of virtual time pass. What
    // still follows from connecting arrives now and is cleared below, instead of turning up in a
    // test.
    waitFor([] { return false; }, 0.5);
    delegate->generic.clear();
  }
  void TearDown() override {
    // The pad is switched off before the base fixture is taken down, the reverse of the order in
    // SetUp.
    pad->switchOff();
    EmvControllerTest::TearDown();
  }
  bool waitFor(const std::function<bool()>& done, double seconds) { return advanceUntil(env, done, seconds, 0.05); }

  std::shared_ptr<sim::EmvBlePad> pad = sim::EmvBlePad::create();
};

TEST_F(PadDeviceFunctionsTest, ThePhoneNumberIsTypedOnTheKeypad) {
  const struct {
    const char* what;
    // Gets both sides, because an entry can be ended at the pad (keys typed, time run out) or from
    // the phone (cancelled).
    std::function<void(EmvDeviceController&, sim::EmvCardFlow&)> play;
    int result;
    const char* number;
  } cases[] = {
      {"a mobile number", [](auto&, sim::EmvCardFlow& pad) { pad.padKeys("13800138000"); },
       GlobalEmvEnum_PhoneEntryResult_Entered, "13800138000"},
      {"too few digits", [](auto&, sim::EmvCardFlow& pad) { pad.padKeys("1380013"); },
       GlobalEmvEnum_PhoneEntryResult_WrongLength, "1380013"},
      {"nobody types", [](auto&, sim::EmvCardFlow& pad) { pad.timeOut(); }, GlobalEmvEnum_PhoneEntryResult_Timeout, ""},
      {"the phone cancels", [](EmvDeviceController& c, auto&) { c.cancelGetPhoneNumber(); },
       GlobalEmvEnum_PhoneEntryResult_Cancel, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One pad and one controller serve the four cases in turn, so the answer of the case before
    // has to go, or it would be taken for this one.
    delegate->generic.clear();
    controller->startGetPhoneNumber();
    // The ending may be played only once the pad has opened the entry; the request needs some
    // virtual time to reach it.
    ASSERT_TRUE(waitFor([&] { return pad->cards().takesPhoneNumber(); }, 3));
    // The prompt asks for a mobile phone number.
    EXPECT_EQ(pad->cards().display(), std::vector<std::string>{"请输入手机号"});
    c.play(*controller, pad->cards());
    ASSERT_TRUE(waitFor([&] { return !callbacksNamed(*delegate, "PS_onReturnPhoneNumber:").empty(); }, 3))
        << ::testing::PrintToString(delegate->calls);
    const EmvWrapper answer = callbacksNamed(*delegate, "PS_onReturnPhoneNumber:").front();
    EXPECT_EQ(getDictData_GlobalEmvEnum(answer, kKey_Wrapper_EnumValue1), c.result);
    // Digits typed are reported even when they are too few: 1380013 comes back along with the
    // wrong-length result. After a time-out or a cancellation the text is empty.
    EXPECT_EQ(getDictData_StringData(answer, kKey_Wrapper_StringData1), c.number);
    EXPECT_FALSE(pad->cards().takesPhoneNumber());
    // The pad has to be back at its welcome screen after each ending, since the next case starts
    // from there.
    EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"DireRuz", "欢迎使用"}));
  }
}

TEST_F(PadDeviceFunctionsTest, APrintIsAnsweredAtOnceAsACommandThePadDoesNotHave) {
  expectAPrintAnsweredAtOnce(*controller, *delegate, [&](const auto& done, double s) { return waitFor(done, s); });
}

// The PIN pad with old firmware connected to the controller: Init shows
// its firmware and the old pad's core takes over.
class OldPadPrintingTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    pad->appear();
    controller->scanBTv4({});
    env.runUntilIdle();
    const auto found = GA_BTv4Discovery::sharedInstance()->foundPeripherals();
    // A fatal failure in SetUp keeps GoogleTest from running the test itself, so front() is
    // reached only with a pad in the list.
    ASSERT_FALSE(found.empty());
    controller->connectBTv4(found.front());
    ASSERT_TRUE(waitFor([&] { return std::count(delegate->calls.begin(), delegate->calls.end(), "btv4ConnectedWith") > 0; }, 5))
        << ::testing::PrintToString(delegate->calls);
    // Checked here so that a connection which ended with another core stops in the set-up, and
    // does not show up later as a print that fails for no visible reason.
    ASSERT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreDireRuz0);
    delegate->generic.clear();
  }
  void TearDown() override {
    // The radio is shared, so the pad is taken off it and not left for whatever uses the radio
    // next. The second of virtual time and the idle run let the loss of the pad play out while the
    // base fixture still stands.
    ble::SimulatedRadio::shared()->removePeripheral(pad);
    env.advance(1);
    env.runUntilIdle();
    EmvControllerTest::TearDown();
  }
  bool waitFor(const std::function<bool()>& done, double seconds) { return advanceUntil(env, done, seconds, 0.05); }
  // The callbacks of the print job by name, with the receipt asked for or
  // the printer's result.
  std::vector<std::string> printJob() const {
    std::vector<std::string> out;
    for (const auto& d : delegate->generic) {
      const std::string name = d.find(kKey_Wrapper_CallbackName)->get<std::string>();
      if (name == "PS_onRequestPrinterData:") {
        // A first request for receipt 1 reads "receipt 1", and one marked as a repeat reads
        // "receipt 1 again", so an unexpected repeat would break the sequence the test compares.
        // Callbacks with other names are left out.
        out.push_back("receipt " + std::to_string(getDictData_IntValue(d, kKey_Wrapper_IntValue1)) +
                      (getDictData_BoolValue(d) ? " again" : ""));
      } else if (name == "PS_onReturnPrinterResult:") {
        out.push_back("printed " + std::to_string(getDictData_GlobalEmvEnum(d, kKey_Wrapper_EnumValue1)));
      } else if (name == "PS_onPrinterOperationEnd:") {
        out.push_back("end");
      }
    }
    return out;
  }

  std::shared_ptr<sim::OldPadPeripheral> pad = std::make_shared<sim::OldPadPeripheral>();
};

TEST_F(OldPadPrintingTest, ThePadAsksForEachReceiptAndKeepsWhatItPrinted) {
  // A short receipt in one chunk, a long one in several.
  Bytes first = {0x1B, 0x40};
  for (char c : std::string("Receipt 1111111111111111111111\n")) first.push_back(static_cast<std::uint8_t>(c));
  Bytes second(700);
  // Multiples of 13 cut to a byte run 00, 0D, 1A and so on and, 13 being odd, repeat only after
  // 256 bytes. A chunk lost or cut short therefore shows when the receipts are compared.
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i * 13);
  const std::vector<Bytes> receipts = {first, second};

  controller->startPrinting(2, 10, 60);
  // Counts the requests already served. The condition below runs many times during the wait and
  // sees the full list each time, so without this count receipt 1 would be sent over and over.
  std::size_t answered = 0;
  const auto ended = [&] {
    // Each receipt asked for goes at once.
    const auto asked = callbacksNamed(*delegate, "PS_onRequestPrinterData:");
    for (; answered < asked.size(); ++answered) {
      const int index = getDictData_IntValue(asked[answered], kKey_Wrapper_IntValue1);
      // Receipts are numbered from 1, so a request for 2 takes receipts[1]. A number outside the
      // two gets no data, and the index stays within the list.
      if (index >= 1 && index <= 2) controller->sendPrinterData(receipts[static_cast<std::size_t>(index - 1)]);
    }
    return !callbacksNamed(*delegate, "PS_onPrinterOperationEnd:").empty();
  };
  // The condition also plays the phone's part: it sends the receipts while the wait runs, and it
  // is true once the job has ended.
  ASSERT_TRUE(waitFor(ended, 15)) << ::testing::PrintToString(delegate->calls);
  const std::string printed = "printed " + std::to_string(GlobalEmvEnum_PrinterResult_0);
  // The second receipt is asked for only after the first is reported printed, and a single end
  // closes the whole job.
  EXPECT_EQ(printJob(), (std::vector<std::string>{"receipt 1", printed, "receipt 2", printed, "end"}));
  EXPECT_EQ(pad->firmware().printedReceipts(), receipts);
  // One chunk for each receipt would make two, so a higher count means that at least one receipt
  // was split.
  EXPECT_GT(pad->firmware().heardData(0x5E).size(), 2u) << "the long receipt went in chunks";
}

}  // namespace
