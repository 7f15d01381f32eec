// The small services of the core: the battery table, field splits, the
// collection of replies in pieces in the mapping-byte layout, and the
// replies of that layout.
#include <gtest/gtest.h>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using F = DireRuz0CmdFields;

// Text that is not a number gives 0, as does a voltage at or below 3.5. Above that the percentage
// moves in steps: 4.044 still gives 95, and 4.05 reaches 100.
TEST_F(DireRuz0Test, BatteryVoltageToPercentageByThePadsTable) {
  const struct {
    const char* volts;
    const char* percent;
  } cases[] = {{"abc", "0"}, {"3.402", "0"}, {"3.5", "0"}, {"3.6", "5"}, {"3.7", "30"}, {"4.044", "95"}, {"4.05", "100"}};
  for (const auto& c : cases) EXPECT_EQ(DireRuz0Controller::batteryVoltageToPercentage(c.volts), c.percent) << c.volts;
}

TEST_F(DireRuz0Test, FieldsOfAHexText) {
  using V = std::vector<std::string>;
  // Lengths count bytes, so each takes two hex digits per unit.
  EXPECT_EQ(DireRuz0Controller::substringWithHexString("A1B2C3", {1, 1, 1}), (V{"A1", "B2", "C3"}));
  // A field longer than what is left comes back empty and uses nothing up: after A1B2 one byte
  // remains, the request for four gives an empty text, and the request for one still gets C3.
  EXPECT_EQ(DireRuz0Controller::substringWithHexString("A1B2C3", {2, 4, 1}), (V{"A1B2", "", "C3"}));
  EXPECT_TRUE(DireRuz0Controller::substringWithHexString("", {1}).empty());
  // The result is the first value byte of tag 9F34: after the length 03 comes 42. A text without
  // that tag gives -1, which no byte value can be mistaken for.
  EXPECT_EQ(DireRuz0Controller::checkPaperSignatureRequired("9F3403420300"), 0x42);
  EXPECT_EQ(DireRuz0Controller::checkPaperSignatureRequired("8A023030"), -1);
  EXPECT_FALSE(core->isSupportNewCommandFormat());
  EXPECT_EQ(core->getSessionToken(), "0493E7C1A6");
}

TEST_F(DireRuz0Test, SmallConversions) {
  // Four bytes are kept, highest first, so the leading 11 of this five-byte number is lost. Larger
  // numbers do not survive the conversion.
  EXPECT_EQ(DireRuz0Controller::longIntToNSData(0x1122334455), (Bytes{0x22, 0x33, 0x44, 0x55}));
  Bytes data = {0x10};
  const std::uint8_t tag[] = {0xDF, 0x01};
  DireRuz0Controller::appendTagDataToCmdDataWithTagId(tag, data, "0A0B0C");
  // The field goes behind what the buffer already holds: tag DF01, a two-byte length 0003, then
  // the three bytes of the hex text.
  EXPECT_EQ(data, (Bytes{0x10, 0xDF, 0x01, 0x00, 0x03, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(DireRuz0Controller::countOccurencesOfString("7A7A7B", "7A"), 2);
  EXPECT_EQ(DireRuz0Controller::convertTlvHexStringToDict("9F020100")["9F02"], "00");
  EXPECT_TRUE(core->testTlvDecode());
  EXPECT_EQ(DireRuz0Controller::getCurrentTimeString().size(), 9u);
}

TEST_F(DireRuz0Test, ARepliesInPiecesIsWholeOnlyWithEveryPieceFromOne) {
  // Both counts travel as two hex digits, so a total of 16 is written as 10.
  const auto piece = [](int total, int current, const char* data) {
    return platform::Value{{"separatedData", data},
                           {"totalPacket", platform::format("%02X", total)},
                           {"currPacket", platform::format("%02X", current)}};
  };
  // A reply without packet counts is complete at once and leaves nothing collected, so the array
  // is absent and the joined text empty.
  EXPECT_TRUE(core->isReceivedAllSeparatedDataCommand(platform::Value{{"status", "00"}})) << "never split";
  EXPECT_FALSE(core->getCommandSeparatedDataArray());
  EXPECT_EQ(core->getCommandConcatenatedDataString(), "");

  // Reaching the last number is not enough. Piece 3 of 3 arrives after piece 1, the reply is not
  // whole, and what was collected is thrown away.
  EXPECT_FALSE(core->isReceivedAllSeparatedDataCommand(piece(3, 1, "AA")));
  EXPECT_FALSE(core->isReceivedAllSeparatedDataCommand(piece(3, 3, "CC"))) << "piece 2 is missing";
  EXPECT_FALSE(core->getCommandSeparatedDataArray());

  // A new piece 1 starts over: neither AA nor CC from the broken attempt appears in the joined
  // text.
  EXPECT_FALSE(core->isReceivedAllSeparatedDataCommand(piece(3, 1, "A1")));
  EXPECT_FALSE(core->isReceivedAllSeparatedDataCommand(piece(3, 2, "B2")));
  EXPECT_TRUE(core->isReceivedAllSeparatedDataCommand(piece(3, 3, "C3")));
  EXPECT_EQ(core->getCommandConcatenatedDataString(), "A1B2C3");
  EXPECT_EQ(core->getCommandSeparatedDataArray(), (std::vector<std::string>{"A1", "B2", "C3"}));

  // Piece numbers are hex: 0x10 pieces.
  for (int i = 1; i < 16; ++i) EXPECT_FALSE(core->isReceivedAllSeparatedDataCommand(piece(16, i, "00")));
  EXPECT_TRUE(core->isReceivedAllSeparatedDataCommand(piece(16, 16, "FF")));
  EXPECT_EQ(core->getCommandSeparatedDataArray()->size(), 16u);
}

TEST_F(DireRuz0Test, RepliesInTheMappingByteLayout) {
  // A reply's data: the command layout without its leading 10.
  const auto fields = [](std::vector<platform::Value> values) {
    // The builder returns an optional that is dereferenced unchecked, so the values given must be
    // ones it can encode.
    const Bytes command = *GA_GenericAudioController::buildMappingByteCommandFormat(values, false);
    return Bytes(command.begin() + 1, command.end());
  };
  // auth, status, phone number; auth, status.
  core->decodeMappingByteCommandFormatData("kCmdSet_GetPhoneNumber_0x73", fields({"", "00", "03313338"}));
  core->decodeMappingByteCommandFormatData("kCmdSet_UpdateTerminalSetting_0x47", fields({"", "02"}));
  // auth, currency code, amount.
  core->decodeMappingByteCommandFormatData("kCmdSet_DeviceReturnAmount_0x57", fields({"", "0156", "000000005080"}));
  core->decodeMappingByteCommandFormatData("kCmdSet_DeviceReturnAmount_0x57", fields({"", "0392", "000000005080"}));
  core->decodeMappingByteCommandFormatData("kCmdSet_DeviceReturnAmount_0x57", fields({"", "0999", "000000005080"}));
  core->decodeMappingByteCommandFormatData("kCmdSet_DeviceReturnAmount_0x57", fields({"", "01", "000000005080"}));
  core->decodeMappingByteCommandFormatData("kCmdSet_EnteringPin_0x0B", {});
  // Reported 0.2 s later, unless a reset comes first.
  core->decodeMappingByteCommandFormatData("kCmdSet_OutputTransactionResult_0x11", fields({"", "08"}));
  EXPECT_EQ(settle(), (Calls{"phone 180 138", "updateSetting 178", "amount 50.80 0156", "amount 000000005080. 0392",
                             "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '0999'.",
                             "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch kCmdSet_DeviceReturnAmount_0x57",
                             "requestPin", "transaction 72 {}"}));

  // The application list: the first piece opens it.
  delegate->clear();
  const auto entry = [&](int current, const std::string& name) {
    // Names fill a field of 40 bytes.
    std::string padded = GA_GenericAudioController::asciiStringToHexString(name);
    padded.resize(80, '0');
    return fields({"", "03", platform::format("%02X", current), padded});
  };
  // The total of 3 includes the opening piece, whose name is not offered as an application. Two
  // names are therefore reported, and the stored count is 2. The list is delivered once the third
  // piece is in.
  core->decodeMappingByteCommandFormatData("kCmdSet_SelectApplicationList_0x07", entry(1, "-"));
  core->decodeMappingByteCommandFormatData("kCmdSet_SelectApplicationList_0x07", entry(2, "VISA"));
  core->decodeMappingByteCommandFormatData("kCmdSet_SelectApplicationList_0x07", entry(3, "PBOC"));
  EXPECT_EQ(settle(), (Calls{"selectApplication [\"VISA\",\"PBOC\"]"}));
  EXPECT_EQ(record->get(&F::numOfApplicationList), 2);
}

TEST_F(DireRuz0Test, DeviceInformationInTheMappingByteLayout) {
  // A reply's data: the command layout without its leading 10.
  const auto fields = [](std::vector<platform::Value> values) {
    const Bytes command = *GA_GenericAudioController::buildMappingByteCommandFormat(values, false);
    return Bytes(command.begin() + 1, command.end());
  };
  // auth, app and hardware version, boot loader, firmware, USB, charging,
  // battery, last digit, second key (absent), product and keys.
  const Bytes data = fields({"", "00000102", "0203", "0A0B", "01", "00", "0FFF", "", "",
                             "14" "0302" "010203" "0AFFFF9876543210E00001" "00" "02ABCD", "", ""});
  // The product field opens with its own length, 14 in hex or 20 bytes: two for the product, three
  // of version, a key serial of one length byte and ten bytes, an empty one of a single 00, and
  // one of a length byte and two bytes.
  core->decodeMappingByteCommandFormatData("kCmdSet_GetDeviceInfo_0x09", data);
  EXPECT_EQ(callsAfter(1), (Calls{"deviceInfo"}));
  const platform::Value& info = delegate->deviceInfo;
  // Put together from two places: 0A0B of the firmware field gives 10.11, and 010203 of the
  // product field gives 1.2.3, each byte written in decimal.
  EXPECT_EQ(info["firmwareVersion"], "10.11.1.2.3");
  EXPECT_EQ(info["bootLoaderVersion"], "2.3");
  EXPECT_EQ(info["hardwareVersion"], "1.2");
  EXPECT_EQ(info["isUsbConnected"], true);
  EXPECT_EQ(info["batteryLevel"], "0.969");
  EXPECT_EQ(info["productID"], "0302");
  EXPECT_EQ(info["pinKsn"], "FFFF9876543210E00001");
  // The length 00 gives an empty text, and reading goes on right behind it, so the track serial
  // after it is still found.
  EXPECT_EQ(info["emvKsn"], "");
  EXPECT_EQ(info["trackKsn"], "ABCD");
}

}  // namespace
