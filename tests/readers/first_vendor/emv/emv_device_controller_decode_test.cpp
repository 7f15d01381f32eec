/*
 * Checks what the controller makes of the reader's messages, each a command number in hexadecimal
 * with a list of tags as its body. Many cases hand the message straight to decodeTlvCommandFormat
 * through decode() and compare the callbacks it causes, often in the short form that reported()
 * gives. Others let the firmware raise or answer messages, so that what the controller sends back
 * is covered too: acknowledgements, the next entry of a batch, another Init. The reader is
 * identified before each test, since a message that arrives while the product is unknown leads to
 * a new Init instead of its callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using sim::emvReaderTlv;

// The controller with an identified reader; messages are decoded as the
// receive path hands them over.
class EmvDecoderTest : public EmvReaderTest {
 protected:
  void SetUp() override {
    EmvReaderTest::SetUp();
    identify();
  }
  // Decodes one message and lets its callbacks arrive.
  void decode(const std::string& id, const Bytes& body) {
    controller->decodeTlvCommandFormat(
        platform::Value{{"apiCommandID", id}, {"apiCommandData", platform::makeData(body)}});
    // Callbacks are queued, so time moves on and the queue is emptied before the caller looks. The
    // 0.2 s count towards any wait the message has started.
    env.advance(0.2);
    env.runUntilIdle();
  }
  // Each generic callback as "name" plus its first enumeration value, when
  // it has one.
  Strings reported() {
    // Reading also empties both of the delegate's lists, so each call covers what came since the
    // last one. Whoever needs a wrapper's contents must look at delegate->generic first. Some
    // tests call it just to clear the lists.
    Strings out;
    for (const EmvWrapper& w : delegate->generic) {
      const platform::Value* name = w.find(kKey_Wrapper_CallbackName);
      // "PS_onError:" is listed as "onError".
      std::string line = name ? name->get<std::string>() : std::string();
      if (line.starts_with("PS_")) line.erase(0, 3);
      if (line.ends_with(":")) line.pop_back();
      if (w.has(kKey_Wrapper_EnumValue1)) line += " " + std::to_string(getDictData_GlobalEmvEnum(w, kKey_Wrapper_EnumValue1));
      out.push_back(line);
    }
    delegate->generic.clear();
    delegate->calls.clear();
    return out;
  }
};

TEST_F(EmvDecoderTest, DisplayTextCodes) {
  // Codes 0x01 and 0x1A fit 96 plus the code: 96 + 26 = 122. 0x1B does not, as it gives 124, while
  // 0x1F gives 123. Without the tag the text is the same as for 0x1C, 110.
  const struct {
    std::vector<std::pair<std::string, Bytes>> tags;
    const char* expected;
  } cases[] = {
      {{{"DF0D", {0x1B}}}, "onRequestDisplayText 124"},
      {{{"DF0D", {0x1C}}}, "onRequestDisplayText 110"},
      {{}, "onRequestDisplayText 110"},
      {{{"DF0D", {0x01}}}, "onRequestDisplayText 97"},
      {{{"DF0D", {0x1A}}}, "onRequestDisplayText 122"},
      {{{"DF0D", {0x1F}}}, "onRequestDisplayText 123"},
  };
  for (const auto& c : cases) {
    decode("0008", emvReaderTlv(c.tags));
    EXPECT_EQ(reported(), (Strings{c.expected}));
  }
}

TEST_F(EmvDecoderTest, ReaderRequestIsAcknowledgedThenReported) {
  // Raised by the firmware instead of passed to decode(), so the message comes in over the receive
  // path. 8009 is the controller's answer to 0008.
  reader->firmware().raise({0x0008, 0x00, emvReaderTlv({{"DF0D", {0x1B}}})});
  ASSERT_TRUE(waitFor([&] { return !delegate->generic.empty(); }));
  EXPECT_EQ(reported(), (Strings{"onRequestDisplayText 124"}));
  waitFor([&] { return !reader->firmware().heardCommands().empty(); });
  EXPECT_EQ(reader->firmware().heardCommands(), (Strings{"8009"}));
}

TEST_F(EmvDecoderTest, CheckCardResults) {
  // A missing DF50 counts like 0x00 and 0xFD, while 0xFA gives an error and no result. A PIN
  // status in DF51 is reported first, and the card result follows it only for 0x04. An unknown
  // status, 0x09, gives an error and then goes on as 0x01 does, with 165 and no card result.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> tags;
    Strings expected;
  } cases[] = {
      {"invalid input", {{"DF50", {0xFA}}}, {"onError 45"}},
      {"00", {{"DF50", {0x00}}}, {"onReturnCheckCardResult 35"}},
      {"FD", {{"DF50", {0xFD}}}, {"onReturnCheckCardResult 35"}},
      {"missing", {}, {"onReturnCheckCardResult 35"}},
      {"swiped", {{"DF50", {0x01}}}, {"onReturnCheckCardResult 36"}},
      {"PIN bypassed", {{"DF51", {0x04}}, {"DF50", {0x02}}}, {"onReturnPinEntryResult 168", "onReturnCheckCardResult 39"}},
      {"PIN cancelled", {{"DF51", {0x01}}, {"DF50", {0x02}}}, {"onReturnPinEntryResult 165"}},
      {"PIN status unknown", {{"DF51", {0x09}}, {"DF50", {0x02}}}, {"onError 51", "onReturnPinEntryResult 165"}},
  };
  for (const auto& c : cases) {
    decode("0102", emvReaderTlv(c.tags));
    EXPECT_EQ(reported(), c.expected) << c.what;
  }
  waitFor([&] { return reader->firmware().heardCommands().size() >= 8; });
  // With parentheses this is eight copies of "8103", one for each case above, those with an error
  // or without a card result included. A new case changes both eights.
  EXPECT_EQ(reader->firmware().heardCommands(), Strings(8, "8103")) << "every result is acknowledged";
}

TEST_F(EmvDecoderTest, CheckCardDataFromItsTags) {
  // The service code is the first three digits of 0201. D1 reads 3ABC in hexadecimal, where the
  // leading 3 is not part of the track "ABC", whose length is given as 3. The whole dictionary is
  // compared, so a tag that is absent must not leave an entry behind.
  decode("0102", emvReaderTlv({{"DF50", {0x01}},
                               {"C4", {'6', '2', '2', '2'}},
                               {"5F20", {'L', 'I', '/', 'S'}},
                               {"5F30", {0x02, 0x01}},
                               {"5F24", {0x25, 0x12}},
                               {"D1", {0x3A, 0xBC}},
                               {"CA", {0x01, 0x02}},
                               // Track encoding bit set: BCD.
                               {"CD", {0x31, 0x50}}}));
  ASSERT_EQ(delegate->generic.size(), 1u);
  EXPECT_EQ(getDictData_DictData(delegate->generic[0]),
            (platform::Value{{"maskedPAN", "6222"},
                             {"cardholderName", "LI/S"},
                             {"serviceCode", "020"},
                             {"expiryDate", "2512"},
                             {"track2Length", 3},
                             {"encTrack2", "ABC"},
                             {"randomNumber", "0102"},
                             {"trackEncoding", "BCD"}}));
}

TEST_F(EmvDecoderTest, TransactionResultCodes) {
  // 0x0E is unknown although codes on both sides of it are known, so a plain range check would not
  // do. An unknown code gives an error and then still a result, 72, so the transaction does not
  // end without one.
  const struct {
    Bytes code;
    Strings expected;
  } cases[] = {
      {{0x14}, {"onReturnTransactionResult 87"}},
      {{0x00}, {"onReturnTransactionResult 71"}},
      {{0x0E}, {"onError 51", "onReturnTransactionResult 72"}},
      {{0x15}, {"onError 51", "onReturnTransactionResult 72"}},
  };
  for (const auto& c : cases) {
    decode("0226", emvReaderTlv({{"DF2A", c.code}}));
    EXPECT_EQ(reported(), c.expected);
  }
  // The loop's last reported() has emptied the lists, so the calls compared here come from this
  // message alone. The error text names the tag and the value that was not understood.
  decode("0226", emvReaderTlv({{"DF2A", {0x0E}}}));
  // The unknown status keeps its typed value 0.
  EXPECT_EQ(delegate->calls, (Calls{"generic PS_onError:", "error 0 ErrorType_UnknownCommandStatus DF2A(0E)",
                                    "generic PS_onReturnTransactionResult:", "transaction 1 {}"}));
}

TEST_F(EmvDecoderTest, BatteryVoltageAndPercentage) {
  // All three rows fit about 0.215 mV for each step of the raw number: 0x4335 is 17205, which
  // makes 3.700 V. The percentage is then looked up from the voltage text.
  const struct {
    Bytes raw;
    const char* volts;
    const char* percentage;
  } cases[] = {{{0x43, 0x35}, "3.700", "42"}, {{0x4C, 0x00}, "4.184", "100"}, {{0x3F, 0x00}, "3.468", "1"}};
  for (const auto& c : cases) {
    decode("0001", emvReaderTlv({{"D9", c.raw}, {"DA", {0x01}}, {"DF40", {0x01, 0x01, 0x00}}}));
    ASSERT_EQ(delegate->generic.size(), 1u);
    const platform::Value info = getDictData_DictData(delegate->generic[0]);
    EXPECT_EQ(info["batteryLevel"], c.volts);
    EXPECT_EQ(info["batteryPercentage"], c.percentage);
    EXPECT_EQ(info["isCharging"], true);
    EXPECT_EQ(info["isSupportedTrack3"], false);
    // Called for its clearing only: the next round expects exactly one wrapper.
    reported();
  }
  // The two ends of the scale: 3.442 V is 0 while 3.468 V above is already 1, and a voltage over
  // 4.184 V stays at 100.
  EXPECT_EQ(controller->batteryVoltageToPercentage("3.442"), "0");
  EXPECT_EQ(controller->batteryVoltageToPercentage("4.2"), "100");
}

TEST_F(EmvDecoderTest, ApplicationNamesKeepTheLastWholeWithoutItsZeroByte) {
  // Names end at zero bytes, and a last one without its zero is kept. Empty pieces are dropped:
  // the leading zero and the doubled one in the third row add no name, which leaves "A".
  const struct {
    Bytes df27;
    platform::Value names;
  } cases[] = {
      {{'V', 'I', 'S', 'A', 0, 'U', 'P', 0}, {"VISA", "UP"}},
      {{'V', 'I', 'S', 'A', 0, 'U', 'P'}, {"VISA", "UP"}},
      {{0, 'A', 0, 0}, {"A"}},
  };
  for (const auto& c : cases) {
    decode("020A", emvReaderTlv({{"DF27", c.df27}}));
    ASSERT_EQ(delegate->generic.size(), 1u);
    EXPECT_EQ(getDictData_ArrayData(delegate->generic[0]), c.names);
    // The record keeps the number of names, so it must count the names kept and not the zero
    // bytes.
    EXPECT_EQ(record->snapshot().numOfApplicationList, static_cast<int>(c.names.size()));
    reported();
  }
}

TEST_F(EmvDecoderTest, GenericCancelResults) {
  // DF59 holds the command that was cancelled and thereby chooses the callback. DE is the status,
  // where 0x00 means success and 0x01 failure. The second row has no DE and counts as success.
  const struct {
    std::vector<std::pair<std::string, Bytes>> tags;
    Strings expected;
    bool status;
  } cases[] = {
      {{{"DF59", {0x82, 0x02}}, {"DE", {0x01}}}, {"onReturnDisableInputAmountResult"}, false},
      {{{"DF59", {0x81, 0x00}}}, {"onReturnCancelCheckCardResult"}, true},
      {{{"DF59", {0x82, 0x3A}}, {"DE", {0x00}}}, {"onReturnPhoneNumber 183"}, true},
  };
  for (const auto& c : cases) {
    decode("0011", emvReaderTlv(c.tags));
    ASSERT_EQ(delegate->generic.size(), 1u);
    EXPECT_EQ(getDictData_BoolValue(delegate->generic[0]), c.status);
    EXPECT_EQ(reported(), c.expected);
  }
  decode("0011", emvReaderTlv({{"DF59", {0x82, 0x38}}}));
  decode("0011", {});
  EXPECT_TRUE(reported().empty()) << "another command or none: dropped";
}

TEST_F(EmvDecoderTest, AmountFromTheReader) {
  // The amount is twelve decimal digits, 000000002550, with the last two behind the point, which
  // gives 25.50. The currency 0156 loses its leading zero, and the missing cashback becomes an
  // empty text.
  decode("0204", emvReaderTlv({{"9F02", {0x00, 0x00, 0x00, 0x00, 0x25, 0x50}}, {"5F2A", {0x01, 0x56}}, {"5F36", {0x02}}}));
  EXPECT_EQ(delegate->calls, (Calls{"generic PS_onReturnAmount:", "amount 25.50 156",
                                    "amountDict {\"amount\":\"25.50\",\"currencyCode\":\"156\",\"cashback\":\"\"}"}));
}

TEST_F(EmvDecoderTest, PowerOnIccResult) {
  // The length comes from DF42 and is not counted: it stays 4 although the ATR given here has two
  // bytes.
  decode("0251", emvReaderTlv({{"DE", {0x00}}, {"DF42", {0x04}}, {"DF06", {0x4B}}, {"DF13", {0x3B, 0x6E}}}));
  EXPECT_EQ(delegate->calls,
            (Calls{"generic PS_onReturnPowerOnIccResult:",
                   "powerOnIcc {\"isSuccess\":true,\"ksn\":\"4B\",\"atr\":\"3B6E\",\"atrLength\":4}"}));
}

TEST_F(EmvDecoderTest, UnknownMessageResetsAndReports) {
  decode("7777", {});
  EXPECT_EQ(delegate->calls,
            (Calls{"generic PS_onError:", "error 8 EmvDeviceErrorType_CommError: Command not available, please update API."}));
  EXPECT_EQ(record->commandHistoryArray_Received(), platform::Value::array()) << "the reset empties the history";
}

TEST_F(EmvDecoderTest, CheckCardAcknowledgementArmsTheCardWait) {
  // No check-card request was sent in this test, so the time-out and the name of the command in
  // flight are put into the record by hand.
  record->update([](EmvDeviceCmdFields& f) {
    f.deviceProductDict[kKey_deviceProductDict_CheckCardTimeout] = 3;
    f.allCommandDataDict["apiCommandName"] = "HostCmd_CheckCardMode_0x8100";
  });
  decode("0101", emvReaderTlv({{"DF0E", {0x02}}}));
  EXPECT_EQ(reported(), (Strings{"onWaitingForCard 187"}));
  // The wait is the time-out plus 1.5 s, with no tries: then no card.
  env.advance(4.2);
  env.runUntilIdle();
  EXPECT_TRUE(reported().empty());
  env.advance(0.5);
  env.runUntilIdle();
  EXPECT_EQ(reported(), (Strings{"onReturnCheckCardResult 35"}));
}

TEST_F(EmvDecoderTest, VovodBatchIsSentEntryByEntryAndReportedWhole) {
  // The same answer serves every 8234, so each entry gets its result and sets off the next. The
  // application hears of it once, after the last entry, and the batch is then emptied in the
  // record.
  reader->firmware().replyTo("8234", {{0x0235, 0x00, emvReaderTlv({{"DF2C", {0x90, 0x00}}})}});
  record->update([](EmvDeviceCmdFields& f) {
    f.batchDataDict = platform::Value{{"first", {"1", "20261212", "00A4"}}, {"second", {"02", "20261212", "00B0"}}};
    // Has to agree with the number of entries in batchDataDict, here two.
    f.totalNumberOfBatch = 2;
  });
  controller->sendOneVovodBatchApduCommand("HostCmd_vovodExchangeApdu_0x8234");
  ASSERT_TRUE(waitFor([&] { return !delegate->generic.empty(); }));
  EXPECT_EQ(reported(), (Strings{"onReturnVovodBatchExchangeApduResult"}));
  EXPECT_EQ(reader->firmware().heardCommands(), (Strings{"8234", "8234"}));
  EXPECT_EQ(record->snapshot().batchDataDict, platform::Value::object());

  // Without a batch a result is reported alone.
  decode("0235", emvReaderTlv({{"DF2C", {0x6A, 0x82}}}));
  ASSERT_EQ(delegate->generic.size(), 1u);
  EXPECT_EQ(getDictData_StringData(delegate->generic[0], kKey_Wrapper_StringData1), "6A82");
}

TEST_F(EmvDecoderTest, MessageOtherThanTheInitResultWhileTheProductIsUnknownAsksAgain) {
  controller->resetEmvDeviceController();
  sim::EmvReaderFirmware::Faults faults;
  // The first Init is lost on its way, so the reader stays unknown until the controller asks
  // again.
  faults.dropFrames = 1;
  reader->firmware().setFaults(faults);
  // identify() has already caused an Init, so the count is compared with the value at this point
  // and not with a fixed number.
  const int inits = reader->firmware().initCount();
  controller->init0x50();
  env.advance(0.3);
  // The message itself is not reported, as the last check shows. With the product unknown it leads
  // to another Init and is then let go.
  decode("0239", emvReaderTlv({{"DF05", {0x01}}}));
  ASSERT_TRUE(waitFor([&] { return !controller->isUnknownProduct(); }));
  EXPECT_EQ(reader->firmware().initCount(), inits + 1) << "the first Init was not heard";
  EXPECT_TRUE(reported().empty());
}

}  // namespace
