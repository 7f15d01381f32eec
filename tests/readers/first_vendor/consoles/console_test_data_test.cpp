// The consoles' fixed test data and the result names they share.
#include "readers/first_vendor/consoles/console_test_data.h"

#include <gtest/gtest.h>

#include <string>

#include "readers/first_vendor/consoles/console_helpers.h"

namespace {

// Holds the fixed texts, keys, frames and receipts the consoles send to literal values, along with
// the names given to phone and PIN entry results. Each test calls the functions of the consoles
// namespace directly and compares what they return, so the tests share no state and may run in any
// order. This helper builds the long runs of one repeated text that the comparisons need. Some
// checks decode hex through the consoles' own helpers, so an error in those helpers can show up
// here too.
std::string times(const std::string& part, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

TEST(ConsoleTestDataTest, TheSentDataHaveTheirFixedLengthsAndContents) {
  // 160 hex digits are 80 bytes. The two ends fit a rising count, 00 01 02 03 at the start and 4C
  // to 4F, which is 76 to 79, at the end.
  const std::string emv = consoles::emvDeviceEncryptionData();
  EXPECT_EQ(emv.size(), 160u);
  EXPECT_EQ(emv.substr(0, 8), "00010203");
  EXPECT_EQ(emv.substr(152), "4C4D4E4F");

  // 4816 is ten blocks of 480 digits and 16 more. Offset 480 * 9 = 4320 is the tenth block, made
  // of 0, and the remainder from 4800 starts again with 1.
  const std::string twins = consoles::twinEncryptionData();
  EXPECT_EQ(twins.size(), 4816u);
  EXPECT_EQ(twins.substr(0, 480), times("1", 480));
  EXPECT_EQ(twins.substr(480 * 9, 480), times("0", 480));
  EXPECT_EQ(twins.substr(4800), times("1", 16));

  EXPECT_EQ(consoles::echoData(), times("F", 1198));
  EXPECT_EQ(consoles::otaData().size(), 5000u);
  EXPECT_EQ(consoles::otaData().substr(4980), "AA11BB22CC33DD44EE55");
  EXPECT_EQ(consoles::rezUzovaSendApduData(), times("5", 480));

  const platform::Value key = consoles::sessionKeyDictionary();
  // The dump is compared as text, so the order of the keys counts, and index has to be a number
  // without quotes.
  EXPECT_EQ(key.dump(), R"({"encSK":"9a1c47e0d25bf386a0c5e17b94d28f03","kcv":"8e1a04","index":1})");
  EXPECT_EQ(std::string(consoles::kRezUzovaSamplePan).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(std::string(consoles::kRezUzovaSamplePan).size(), 19u);
}

TEST(ConsoleTestDataTest, KeyInjectionDataFollowsTheCountAndThePattern) {
  std::string rising;
  // Stops at 254, so the last byte written is FE: 254 >> 4 is 15, the F, and 254 & 15 is 14, the
  // E.
  for (int i = 0; i < 255; ++i) {
    static const char* kHex = "0123456789ABCDEF";
    rising += kHex[i >> 4];
    rising += kHex[i & 15];
  }
  struct Case {
    const char* count;
    int pattern;
    std::string data;
  } cases[] = {
      {"4", 0, "AAAAAAAA"},
      {"3", 1, "BBBBBB"},
      {"2", 2, "CCCC"},
      {"257", 3, rising + "0001"},  // 00 to FE, then again from 00: FF never occurs
      {"", 0, ""},
      {"-2", 0, ""},
      {"0", 1, ""},
      {"abc", 1, ""},
      {"3", 4, ""},
      {"3", -1, ""},   // no segment chosen
      {"65536", 0, ""},  // beyond what one message carries
  };
  for (const auto& c : cases) EXPECT_EQ(consoles::keyInjectionData(c.count, c.pattern), c.data) << c.count << " " << c.pattern;
  // 65535 is the largest count accepted, at two digits per byte; 65536 in the table above gives an
  // empty text.
  EXPECT_EQ(consoles::keyInjectionData("65535", 0).size(), 131070u);
}

TEST(ConsoleTestDataTest, BatchDictionariesCarryThreeTextsPerEntryAndTheSameDataInEveryApduC) {
  const std::string b = consoles::batchApduB();
  EXPECT_EQ(b, "80FA00000806583026FFFFFFFF");

  // The first argument becomes the third header byte and the second the fifth: 78 hex is 120, the
  // number of data bytes here.
  const std::string c = consoles::batchApduC("07", "78");
  ASSERT_EQ(c.size(), 10u + 240u) << "header and 120 data bytes";
  EXPECT_EQ(c.substr(0, 10), "80FA070078");
  EXPECT_EQ(c.substr(10, 16), times("0", 16));
  // Offset 26 is the 10 header digits and 16 zeros. The 218 digits from there are 109 characters
  // of text and end at 244, where the last three bytes begin.
  EXPECT_EQ(consoles::hexStringToAscii(c.substr(26, 218)).substr(0, 15), "20130305101829 ");
  EXPECT_EQ(c.substr(244), "800000");

  struct Case {
    platform::Value batch;
    // The expected first five bytes of entries 3, 4 and 5; entries 1 and 2 are the same in both
    // dictionaries.
    const char* apduC[3];
  } cases[] = {
      {consoles::emvDeviceBatchDictionary(), {"80FA070078", "80FA030078", "80FA010078"}},
      {consoles::rezUzovaBatchDictionary(), {"80FA050078", "80FA050038", "80FA050018"}},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(k.batch.size(), 5u);
    const char* keyIndexes[] = {"13", "14", "15", "15", "15"};
    for (int i = 0; i < 5; ++i) {
      const platform::Value& entry = k.batch[std::to_string(i + 1)];
      ASSERT_EQ(entry.size(), 3u);
      EXPECT_EQ(entry[0], keyIndexes[i]);
      EXPECT_EQ(entry[1], "20130307111735");
    }
    EXPECT_EQ(k.batch["1"][2], consoles::kBatchApduA);
    EXPECT_EQ(k.batch["2"][2], b);
    for (int i = 0; i < 3; ++i) {
      const std::string apdu = k.batch[std::to_string(i + 3)][2].get<std::string>();
      EXPECT_EQ(apdu.substr(0, 10), k.apduC[i]);
      EXPECT_EQ(apdu.substr(10), c.substr(10)) << "the same 120 bytes whatever Lc says";
    }
  }
}

TEST(ConsoleTestDataTest, FelicaCommandsAndTheContactlessSelect) {
  EXPECT_EQ(consoles::felicaReadByIdm("0102030405060708"), "10060102030405060708011701018000");
  // The IDm is put in after 1006 and nothing else changes with it, so an empty one leaves 1006
  // directly before 011701018000.
  EXPECT_EQ(consoles::felicaReadByIdm(""), "1006011701018000");
  const std::vector<std::string> sequence = consoles::felicaCommandSequence();
  const std::string c1 = consoles::kFelicaRead10Blocks, c2 = consoles::kFelicaRequestResponse,
                    c3 = consoles::kFelicaRead3Blocks;
  EXPECT_EQ(sequence, (std::vector<std::string>{c1, c1, c2, c1, c1, c1, c1, c3, c3}));
  // Each frame's first byte counts the frame.
  for (const std::string& frame : {c1, c2, c3}) EXPECT_EQ(consoles::hexStringToBytes(frame).size(), consoles::hexStringToInt(frame.substr(0, 2))) << frame;

  const std::string select = consoles::emvContactlessSelectCommand();
  EXPECT_EQ(select.substr(0, 10), "00a4040007");
  EXPECT_EQ(consoles::hexStringToBytes(select.substr(10)).size(), 7u);
}

TEST(ConsoleTestDataTest, EachReceiptIsBuiltAnewAsThirtyThreeBytes) {
  for (int number : {1, 2}) {
    const consoles::Bytes receipt = consoles::receiptData(number);
    ASSERT_EQ(receipt.size(), 33u);
    EXPECT_EQ(consoles::nsDataToHexString(receipt).substr(0, 4), "1B40");
    // Leaves out the two leading bytes and the final line feed. What remains is 8 + 22 = 30
    // characters, which gives the 33 bytes asserted above.
    EXPECT_EQ(std::string(receipt.begin() + 2, receipt.end() - 1), "Receipt " + times(std::to_string(number), 22));
    EXPECT_EQ(receipt.back(), 0x0A);
    EXPECT_EQ(consoles::receiptData(number), receipt);
  }
}

TEST(ConsoleTestDataTest, PhoneAndPinEntryResultNames) {
  struct Case {
    int result;
    const char* phone;
  } cases[] = {{0, "EmvDevicePhoneEntryResult_Entered"}, {1, "EmvDevicePhoneEntryResult_Timeout"},
               {2, "EmvDevicePhoneEntryResult_WrongLength"}, {3, "EmvDevicePhoneEntryResult_Cancel"},
               {4, "EmvDevicePhoneEntryResult_Bypass"}, {5, ""}, {-1, ""}};
  // The name is the prefix, PhoneEntryResult_ and the result's word. A number outside 0 to 4 gives
  // an empty text, without even the prefix.
  for (const auto& c : cases) EXPECT_EQ(consoles::phoneEntryResultName("EmvDevice", c.result), c.phone) << c.result;
  EXPECT_EQ(consoles::phoneEntryResultName("DireRuz", 3), "DireRuzPhoneEntryResult_Cancel");
  EXPECT_EQ(consoles::pinEntryResultName("DireRuz", 7), "DireRuzPinEntryResult_IncorrectPin");
  EXPECT_EQ(consoles::pinEntryResultName("EmvDevice", 8), "");
}

}  // namespace
