/*
 * Checks GA_CommandFormatBuilder, which turns a command into the bytes a given client's reader
 * expects. Three tables drive most of it: the preset values of the client codes, the exact frame
 * for each format, and the inputs for which nothing is built. The table tests make a new builder
 * for each row and set its client code first, because both the preset and the choice of format
 * depend on it. Frame rows then load the preset, run the row's build function and compare the
 * result with bytes put together by the test helpers. Single tests cover the playing time, the
 * channel payload and the debug texts.
 */
#include "readers/first_vendor/link/command_format_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/value.h"
#include "tests/readers/first_vendor/link/link_test_support.h"

namespace {

using link_test::Bytes;
using link_test::cat;
using link_test::hx;
using link_test::withCrc8;
using link_test::zeros;

// Test payload whose byte i is i * 7 + 1, cut to eight bits: 01, 08, 0F and so on. Since 7 is odd,
// no value repeats within 256 bytes, so a lost, doubled or swapped byte shows in the comparison.
Bytes counting(std::size_t count) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return out;
}

// 300 is 0x012C: too long for a one-byte length, and its two length bytes differ, so their order
// can be seen. At namespace scope the row lambdas can use it without capturing it.
const Bytes k300 = counting(300);

// ---- Settings and presets ----

TEST(CommandFormatBuilderTest, StartsWithClientCodeZeroAndNoPreset) {
  // Client code 0 has a preset of its own, with call-back code 4 and output frequency 4000. A new
  // builder shows zeros instead, so the preset comes only with an explicit
  // setDefaultSettingByClientCode.
  GA_CommandFormatBuilder builder;
  EXPECT_EQ(builder.clientCode(), 0);
  EXPECT_EQ(builder.audioCallbackCode(), 0);
  EXPECT_EQ(builder.outputFrequency(), 0);
  EXPECT_EQ(builder.inputFrequency(), 0);
  EXPECT_EQ(builder.audioVolume(), 1.0);
  EXPECT_EQ(builder.signalPlayingTime(), 0);
  EXPECT_EQ(builder.Debug_SendHexString(), "");
  EXPECT_TRUE(builder.isHideSystemVolumePopup());
  EXPECT_FALSE(builder.isEnableCommandHistory() || builder.isEnableAudio() ||
               builder.isEnableBTv2() || builder.isEnableBTv4());
  EXPECT_EQ(builder.subProtocolVersion(), 0);
}

// One client's full preset. Rows are filled by position, so the order of the fields, and above all
// of the five flags at the end, must match the table below.
struct PresetRow {
  int clientCode;
  int audioCallbackCode;
  double outputFrequency;
  double inputFrequency;
  double audioVolume;
  bool hidePopup, history, audio, btv2, btv4;
};

class PresetRows : public ::testing::TestWithParam<PresetRow> {};

TEST_P(PresetRows, LoadsEveryValueOfItsRow) {
  const PresetRow& row = GetParam();
  GA_CommandFormatBuilder builder;
  builder.setClientCode(row.clientCode);
  // Set to something other than the initial 0 before the preset loads. Otherwise a preset that
  // cleared the value would go unnoticed.
  builder.setSubProtocolVersion(1);
  builder.setDefaultSettingByClientCode();
  EXPECT_EQ(builder.clientCode(), row.clientCode);
  EXPECT_EQ(builder.audioCallbackCode(), row.audioCallbackCode);
  EXPECT_EQ(builder.outputFrequency(), row.outputFrequency);
  EXPECT_EQ(builder.inputFrequency(), row.inputFrequency);
  EXPECT_EQ(builder.audioVolume(), row.audioVolume);
  EXPECT_EQ(builder.isHideSystemVolumePopup(), row.hidePopup);
  EXPECT_EQ(builder.isEnableCommandHistory(), row.history);
  EXPECT_EQ(builder.isEnableAudio(), row.audio);
  EXPECT_EQ(builder.isEnableBTv2(), row.btv2);
  EXPECT_EQ(builder.isEnableBTv4(), row.btv4);
  EXPECT_EQ(builder.subProtocolVersion(), 1) << "a preset leaves the sub-protocol";
}

// The volumes are the single-precision 0.85 and 0.8 widened to double.
constexpr double kV85 = 0.8500000238418579;
// EXPECT_EQ compares doubles exactly. A plain 0.8 differs from this value by about 0.00000001 and
// would fail.
constexpr double kV80 = 0.800000011920929;

// Code 2 has no row because it has no preset; the test after the table covers it. Clients 10, 11
// and 12 use Bluetooth LE alone, while 7 and 13 enable audio and both kinds of Bluetooth.
INSTANTIATE_TEST_SUITE_P(
    EveryClientCode, PresetRows,
    ::testing::Values(PresetRow{0, 4, 4000, 2000, kV85, true, false, true, false, false},
                      PresetRow{1, 3, 11025, 7350, 1.0, true, false, true, false, false},
                      PresetRow{3, 1, 3100, 2000, kV80, true, false, true, false, false},
                      PresetRow{4, 3, 3000, 4000, kV85, true, true, true, false, false},
                      PresetRow{5, 6, 3150, 2000, kV85, true, true, true, true, false},
                      PresetRow{6, 4, 4000, 2000, kV85, true, false, true, false, false},
                      PresetRow{7, 3, 11025, 7350, kV85, true, true, true, true, true},
                      PresetRow{8, 4, 4009, 2000, kV85, true, false, true, false, false},
                      PresetRow{9, 4, 4000, 2000, kV85, true, false, true, false, false},
                      PresetRow{10, 5, 3000, 4000, 1.0, false, true, false, false, true},
                      PresetRow{11, 4, 4009, 2000, kV85, true, false, false, false, true},
                      PresetRow{12, 4, 4009, 2000, kV85, true, false, false, false, true},
                      PresetRow{13, 3, 11025, 7350, kV85, true, false, true, true, true}));

// Client 7 is loaded first because its preset differs clearly from a new builder's values and
// turns on all the enable flags. A code without a preset that reset anything, even to the initial
// values, would therefore be caught.
TEST(CommandFormatBuilderTest, ClientCodeTwoAndUnknownCodesKeepThePresetInForce) {
  GA_CommandFormatBuilder builder;
  builder.setClientCode(7);
  builder.setDefaultSettingByClientCode();
  for (int code : {2, 14, -1}) {
    builder.setClientCode(code);
    builder.setDefaultSettingByClientCode();
    EXPECT_EQ(builder.audioCallbackCode(), 3) << code;
    EXPECT_EQ(builder.outputFrequency(), 11025) << code;
    EXPECT_EQ(builder.inputFrequency(), 7350) << code;
    EXPECT_EQ(builder.audioVolume(), kV85) << code;
    EXPECT_TRUE(builder.isEnableCommandHistory() && builder.isEnableAudio() &&
                builder.isEnableBTv2() && builder.isEnableBTv4())
        << code;
  }
}

// The time is the frame's length in bits divided by the output frequency. Ten bytes are 80 bits,
// so 4000 gives 0.02 seconds. The length is that of the whole frame, header included, and not of
// the 6-byte payload.
TEST(CommandFormatBuilderTest, PlayingTimeIsEightBitsAByteAtTheOutputFrequency) {
  GA_CommandFormatBuilder builder;
  // A C10 frame of a 6-byte payload is 10 bytes long.
  builder.getWholeCommandData_C10(0x05, false, counting(6), 0, 0);
  // Dividing 80 bits by a frequency of 0 would give infinity; the builder keeps 0 instead.
  EXPECT_EQ(builder.signalPlayingTime(), 0) << "no output frequency: not a finite time";

  builder.setOutputFrequency(4000);
  builder.getWholeCommandData_C10(0x05, false, counting(6), 0, 0);
  EXPECT_DOUBLE_EQ(builder.signalPlayingTime(), 0.02);
  builder.setOutputFrequency(11025);
  // Takes a byte count directly, so the time can be brought up to date without building a frame.
  builder.updataSignalPlayingTime(10);
  EXPECT_DOUBLE_EQ(builder.signalPlayingTime(), 80.0 / 11025);

  // Raw frames keep the time of the frame before.
  builder.getWholeCommandData_C09(0x00, false, counting(100), 0, 0);
  builder.getWholeCommandData_C05(0x55, false, counting(100), 16, 1, 0);
  // Counting the 100-byte payloads would have given 800 / 11025. The unchanged value shows that
  // neither call touched the time.
  EXPECT_DOUBLE_EQ(builder.signalPlayingTime(), 80.0 / 11025);
}

// ---- Frames ----

struct FrameRow {
  // Becomes the last part of the test's name. GoogleTest accepts only letters, digits and
  // underscores there, and each name must be unique within its table.
  const char* name;
  int clientCode;
  // Gets the builder by reference after the client code and preset are set, so a row can still
  // change settings before it builds.
  std::function<std::optional<Bytes>(GA_CommandFormatBuilder&)> build;
  Bytes expected;
};

class FrameRows : public ::testing::TestWithParam<FrameRow> {};

TEST_P(FrameRows, BuildsTheFrameByteByByte) {
  GA_CommandFormatBuilder builder;
  builder.setClientCode(GetParam().clientCode);
  builder.setDefaultSettingByClientCode();
  const auto frame = GetParam().build(builder);
  // Guards the dereference below: a refused command ends this row as a failure instead of reading
  // an empty optional.
  ASSERT_TRUE(frame.has_value());
  // Compared as hex text, so a failure prints both frames in a readable form.
  EXPECT_EQ(link_test::hexOf(*frame), link_test::hexOf(GetParam().expected));
  EXPECT_NE(builder.Debug_SendHexString(), "");
}

// Returns its argument unchanged. It only gives the braced field lists in the rows the type
// platform::Value.
platform::Value channelCommand(platform::Value fields) { return fields; }

// The expected bytes are written out by layer: leading zeros and a start byte where the format has
// them, then header and payload closed by a CRC-8, then the trailing bytes. Length fields differ
// by format. Command 21 of client 0 puts FF where the length would stand and so can carry 300
// bytes. In the generic format the length also counts the two bytes after it: 0002 and AABBCC make
// 0005.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, FrameRows,
    ::testing::Values(
        FrameRow{"C04", 0, [](auto& b) { return b.getWholeCommandData(0x10, true, hx("0102")); },
                 cat({zeros(80), hx("01"), withCrc8(hx("10 02 0102")), hx("00")})},
        FrameRow{"C04OpenLength", 0,
                 [](auto& b) { return b.getWholeCommandData(0x21, false, k300); },
                 cat({zeros(80), hx("01"), withCrc8(cat({hx("21 FF"), k300})), hx("00")})},
        FrameRow{"GenericCommandFormat2", 0,
                 [](auto& b) { return b.getWholeCommandData(0x22, false, hx("AABBCC"), 1, 1, 2); },
                 cat({zeros(16), hx("01"), withCrc8(hx("22 FF 0000 0005 0002 AABBCC")), hx("00")})},
        FrameRow{"C05Ack", 7, [](auto& b) { return b.getWholeCommandData(0xF1, false, hx("86")); },
                 cat({zeros(16), hx("01"), withCrc8(hx("F1 86")), hx("00")})},
        FrameRow{"C05ResendNewFormat", 4,
                 [](auto& b) { return b.getWholeCommandData(0x30, true, hx("AA"), 1, 1, 80); },
                 cat({zeros(16), hx("01"), withCrc8(hx("30 81 0001 AA")), hx("00")})},
        FrameRow{"C05WithoutPreamble", 7,
                 [](auto& b) { return b.getWholeCommandData(0x30, false, hx("AA"), 0, 0, 0); },
                 withCrc8(hx("30 00 0001 AA"))},
        FrameRow{"C05CommandFormatOneIsC04", 4,
                 [](auto& b) { return b.getWholeCommandData(0x30, true, hx("AA"), 1, 1, 1); },
                 cat({zeros(80), hx("01"), withCrc8(hx("30 01 AA")), hx("00")})},
        FrameRow{"C05WholeFrameCommand", 4,
                 [](auto& b) { return b.getWholeCommandData(0x55, false, hx("0102 0304")); },
                 hx("0102 0304")},
        FrameRow{"AckOfClient4FromABuilderOfClient13", 13,
                 [](auto& b) { return b.getWholeCommandDataForClient(4, 0xF1, false, hx("2B00"), 0); },
                 cat({zeros(16), hx("01"), withCrc8(hx("F1 2B00")), hx("00")})},
        FrameRow{"InitialisationOfClient13", 13,
                 [](auto& b) { return b.getWholeCommandData(0x50, false, hx("01")); },
                 cat({zeros(16), hx("01"), withCrc8(hx("50 80 0001 01")), hx("00")})},
        FrameRow{"C07Generic", 6, [](auto& b) { return b.getWholeCommandData(0x22, false, hx("01")); },
                 cat({zeros(16), hx("01"), withCrc8(hx("22 FF 0000 0003 0000 01")), hx("00")})},
        FrameRow{"C07Legacy", 9, [](auto& b) { return b.getWholeCommandData(0x26, true, hx("01")); },
                 cat({zeros(16), hx("01"), withCrc8(hx("26 01 0001 01")), hx("00")})},
        FrameRow{"C07Other", 6, [](auto& b) { return b.getWholeCommandData(0x40, true, hx("01")); },
                 cat({zeros(80), hx("01"), withCrc8(hx("40 01 01")), hx("00")})},
        FrameRow{"C01Escapes", 3, [](auto& b) { return b.getWholeCommandData(0x00, false, hx("9B")); },
                 [] {
                   // The CRC is taken over the bytes before escaping. It is computed here because
                   // its own value decides whether it needs an escape too.
                   const std::uint8_t crc = link_test::crc8Bitwise(hx("00 9B"));
                   // The payload byte 9B equals the byte that opens the frame, so D6 goes in front
                   // of it. The command byte 00 needs none.
                   Bytes body = hx("00 D6 9B");
                   // The CRC follows the same rule as the payload: a value equal to the opening
                   // 9B, the closing B9 or the escape D6 itself gets a D6 before it.
                   if (crc == 0x9B || crc == 0xB9 || crc == 0xD6) body.push_back(0xD6);
                   body.push_back(crc);
                   return cat({zeros(16), hx("01 9B"), body, hx("B9"), zeros(5)});
                 }()},
        FrameRow{"C03", 1, [](auto& b) { return b.getWholeCommandData(0x10, false, k300); },
                 cat({hx("00 01"), withCrc8(cat({hx("10 2C01"), k300})), hx("0000")})},
        FrameRow{"C06", 5, [](auto& b) { return b.getWholeCommandData(0x11, true, hx("AB")); },
                 cat({zeros(8), hx("01 02"), withCrc8(hx("11 01 0001 AB")), hx("03 00")})},
        FrameRow{"C06Ack", 5, [](auto& b) { return b.getWholeCommandData(0xF1, false, hx("1000")); },
                 cat({zeros(8), hx("01 02"), withCrc8(hx("10 00")), hx("03 00")})},
        FrameRow{"C08", 8, [](auto& b) { return b.getWholeCommandData(0x31, false, hx("0102")); },
                 cat({zeros(16), hx("01"), withCrc8(hx("31 02 0102")), hx("00")})},
        FrameRow{"C08LongLength", 11,
                 [](auto& b) {
                   // The preset leaves the sub-protocol at its initial 0, so the row sets it by
                   // itself. The 300 bytes appear as 012C, high byte first, whereas the C03 row
                   // above has them low byte first as 2C01.
                   b.setSubProtocolVersion(1);
                   return b.getWholeCommandData(0xD0, false, k300);
                 },
                 cat({hx("01"), withCrc8(cat({hx("D0 00 012C"), k300}))})},
        FrameRow{"C09", 10, [](auto& b) { return b.getWholeCommandData(0x31, false, hx("0102")); },
                 hx("0102")},
        FrameRow{"C10", 12, [](auto& b) { return b.getWholeCommandData(0x05, false, hx("01")); },
                 hx("00 05 0001 01")},
        FrameRow{"C11AudioAck", 13,
                 [](auto& b) {
                   // Without a command ID the builder makes a bare acknowledgement. The audio flag
                   // puts a 10 in front of the header and adds the leading zeros and start byte;
                   // the Bluetooth row that follows has neither.
                   return b.getWholeCommandData_C11(channelCommand({{"isAudioCommand", true}}));
                 },
                 cat({zeros(16), hx("01"), withCrc8(hx("10 00 00 0000")), hx("00")})},
        FrameRow{"C11BluetoothAck", 13,
                 [](auto& b) { return b.getWholeCommandData_C11(channelCommand({})); },
                 withCrc8(hx("00 00 0000"))},
        FrameRow{"C11SingleCommand", 13,
                 [](auto& b) {
                   // Two frames, one inside the other. The inner one is the ID 8250, a status and
                   // an empty length, 5 bytes plus its CRC, which makes the outer length 0006. The
                   // outer CRC then covers the inner frame together with the inner CRC.
                   return b.getWholeCommandData_C11(channelCommand({{"apiCommandID", "8250"}}));
                 },
                 withCrc8(cat({hx("00 00 0006"), withCrc8(hx("8250 00 0000"))}))},
        FrameRow{"C11ResentEncipheredBlock", 13,
                 [](auto& b) {
                   // A block's data goes directly behind the channel header, with no inner frame:
                   // neither the command ID nor an inner CRC appears. The two flags show as the
                   // two high bits of C0, and the block indexes share the byte 22, four bits each.
                   // The data comes out as it was given, so the flag marks it but does not
                   // encipher it here.
                   return b.getWholeCommandData_C11(channelCommand(
                       {{"apiCommandID", "8250"},
                        {"apiCommandData", platform::makeData(hx("1122334455667788"))},
                        {"isResend", true},
                        {"isRequireChannelEncryption", true},
                        {"maxBlockIndex", 2},
                        {"currentBlockIndex", 2}}));
                 },
                 withCrc8(hx("C0 22 0008 1122334455667788"))},
        FrameRow{"C11Initialisation", 13,
                 [](auto& b) {
                   // Command 50 leaves the channel format aside and gives the same frame as
                   // getWholeCommandData does for this client in the row InitialisationOfClient13.
                   return b.getWholeCommandData_C11(
                       channelCommand({{"apiCommandID", "50"},
                                       {"apiCommandData", platform::makeData(hx("01"))}}));
                 },
                 cat({zeros(16), hx("01"), withCrc8(hx("50 80 0001 01")), hx("00")})}),
    [](const auto& info) { return std::string(info.param.name); });

// Like FrameRow but without expected bytes, since the only result to check is that there is none.
struct NothingRow {
  const char* name;
  int clientCode;
  std::function<std::optional<Bytes>(GA_CommandFormatBuilder&)> build;
};

class NothingRows : public ::testing::TestWithParam<NothingRow> {};

// A refusal is an empty optional, which a caller can tell apart from an empty frame. No preset is
// loaded here: the client code and the sub-protocol are all these rows set.
TEST_P(NothingRows, BuildsNothing) {
  GA_CommandFormatBuilder builder;
  builder.setClientCode(GetParam().clientCode);
  builder.setSubProtocolVersion(1);
  EXPECT_FALSE(GetParam().build(builder).has_value());
}

// One byte more than a two-byte length can state, which is 65535.
const Bytes k64k = counting(65536);

// Each length row sits just past its limit: 256 for one byte, 65536 for two. The generic row needs
// only 65534 bytes, because its length field counts two more and so reaches 65536. The other rows
// give codes that have no format and channel fields that are out of range.
INSTANTIATE_TEST_SUITE_P(
    LengthsThatDoNotFitAndCodesWithoutFormat, NothingRows,
    ::testing::Values(
        NothingRow{"C04OverOneByte", 0,
                   [](auto& b) { return b.getWholeCommandData(0x10, false, counting(256)); }},
        NothingRow{"C08OverOneByte", 8,
                   [](auto& b) { return b.getWholeCommandData(0x31, false, counting(256)); }},
        NothingRow{"C08OverTwoBytes", 11,
                   [](auto& b) { return b.getWholeCommandData(0xD1, false, k64k); }},
        NothingRow{"C05OverTwoBytes", 7,
                   [](auto& b) { return b.getWholeCommandData(0x30, false, k64k); }},
        NothingRow{"C03OverTwoBytes", 1,
                   [](auto& b) { return b.getWholeCommandData(0x30, false, k64k); }},
        NothingRow{"C06OverTwoBytes", 5,
                   [](auto& b) { return b.getWholeCommandData(0x31, false, k64k); }},
        NothingRow{"C10OverTwoBytes", 12,
                   [](auto& b) { return b.getWholeCommandData(0x31, false, k64k); }},
        NothingRow{
            "GenericOverTwoBytes", 0,
            [](auto& b) { return b.getWholeCommandData(0x22, false, counting(65534), 1, 1, 2); }},
        NothingRow{"C06AckWithoutItsTwoBytes", 5,
                   [](auto& b) { return b.getWholeCommandData(0xF1, false, hx("10")); }},
        NothingRow{"Client13OtherThanInitialisation", 13,
                   [](auto& b) { return b.getWholeCommandData(0x51, false, hx("01")); }},
        NothingRow{"UnknownClientCode", 14,
                   [](auto& b) { return b.getWholeCommandData(0x10, false, hx("01")); }},
        NothingRow{"C11BlockIndexAbove15", 13,
                   [](auto& b) {
                     // Each block index has four bits in the header, so 15 is the highest that
                     // fits. A 16 would spill into the neighbouring index.
                     return b.getWholeCommandData_C11(
                         channelCommand({{"apiCommandID", "8250"}, {"maxBlockIndex", 16}}));
                   }},
        NothingRow{"C11NegativeBlockIndex", 13,
                   [](auto& b) {
                     // There is no command ID here, so the index is checked for a bare
                     // acknowledgement as well.
                     return b.getWholeCommandData_C11(channelCommand({{"currentBlockIndex", -1}}));
                   }},
        NothingRow{"C11StatusAbove255", 13,
                   [](auto& b) {
                     // This status belongs to the inner command frame, where it takes one byte;
                     // 256 would be cut to 0 and read as another status.
                     return b.getWholeCommandData_C11(
                         channelCommand({{"apiCommandID", "8250"}, {"cCommandStatus", 256}}));
                   }},
        NothingRow{"C11ChannelStatusAbove255", 13,
                   [](auto& b) {
                     // The channel status is the first byte of the outer header and has the same
                     // one-byte limit, apart from the command's own status.
                     return b.getWholeCommandData_C11(channelCommand({{"intChannelStatus", 300}}));
                   }},
        NothingRow{"C11DataOverTwoBytes", 13,
                   [](auto& b) {
                     // The limit applies to the data of the inner frame, whose length field also
                     // has two bytes.
                     return b.getWholeCommandData_C11(channelCommand(
                         {{"apiCommandID", "8250"}, {"apiCommandData", platform::makeData(k64k)}}));
                   }},
        NothingRow{"ChannelDataUnderTheFourByteChannelKey", 13,
                   [](auto& b) {
                     // This row asks for the payload alone. With the encryption flag set, two
                     // bytes of data are too few, and the caller gets no result rather than data
                     // that was not enciphered.
                     return b.getChannelData_C11(
                         channelCommand({{"apiCommandID", "8250"},
                                         {"apiCommandData", platform::makeData(hx("0102"))},
                                         {"isRequireChannelEncryption", true}}));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The payload has the layout of the inner frame in the row C11SingleCommand: ID 8250, status 03,
// length 0002, the data, then a CRC over all of it. No channel header is added, so a caller can
// cut the result into blocks first.
TEST(CommandFormatBuilderTest, ChannelDataIsTheSingleCommandPayload) {
  GA_CommandFormatBuilder builder;
  const auto data =
      builder.getChannelData_C11({{"apiCommandID", "8250"},
                                  {"cCommandStatus", 3},
                                  {"apiCommandData", platform::makeData(hx("AABB"))}});
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(link_test::hexOf(*data), link_test::hexOf(withCrc8(hx("8250 03 0002 AABB"))));
  // Without a command ID there is nothing to carry.
  EXPECT_EQ(builder.getChannelData_C11(platform::Value::object()), Bytes{});
}

// Calls the format functions directly, so no client code or preset is needed. Each build replaces
// the debug text, which is why the text is checked before the next call.
TEST(CommandFormatBuilderTest, DebugTextsNameTheFrame) {
  GA_CommandFormatBuilder builder;
  builder.getWholeCommandData_C01(false, hx("9B"));
  // rfind with position 0 can match only at the start, so this is a test for a prefix. The count
  // of 1 is the escape placed before the payload's 9B.
  EXPECT_EQ(builder.Debug_SendHexString().rfind("[EscChar: 1]: ", 0), 0u)
      << builder.Debug_SendHexString();
  builder.getWholeCommandData_C11(platform::Value{{"intChannelStatus", 2}});
  // A channel status of 2 without a command ID is reported as a NAck. The brackets are empty
  // because there is no inner payload, and the CRC comes from the test's own routine so that it is
  // checked independently of the builder.
  EXPECT_EQ(builder.Debug_SendHexString(),
            "Sent Ch.NAck >>>:02 00 0000 () " +
                link_test::hexOf(Bytes{link_test::crc8Bitwise(hx("02 00 0000"))}) +
                " (Ch.Status: 2) [BlockIdx 0/0]");
  builder.getWholeCommandData_C11(platform::Value{
      {"apiCommandID", "8250"}, {"kKey_deviceProductDict_IsLogChannelCommand", false}});
  EXPECT_EQ(builder.Debug_SendHexString().rfind("Sent SINGLE_CMD >>>:", 0), 0u);
  // The flag set to false in the command leaves out the closing part with the channel status; the
  // text before it stays.
  EXPECT_EQ(builder.Debug_SendHexString().find("Ch.Status"), std::string::npos);
}

}  // namespace
