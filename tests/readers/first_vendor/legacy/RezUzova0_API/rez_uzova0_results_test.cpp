// The results of the stand-alone commands as the reader sends them.
#include <gtest/gtest.h>

#include <functional>

#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;
using RezResultsTest = RezCoreTest;

// Bytes joined.
Bytes rezJoin(Bytes a, const Bytes& b) {
  // The first argument is taken by value, so it can be extended without touching the caller's
  // bytes.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Tests of how the device record is decoded, sharing one helper that makes the reader answer with
// a chosen record.
class RezDeviceInfoTest : public RezCoreTest {
 protected:
  // The length says how many bytes of the record the reader sends, so one record can be tried both
  // with and without its later fields.
  platform::Value infoOf(const sim::OldAudioDeviceRecord& device, std::size_t length) {
    firmware().replyTo(0x08, {{0x09, device.encode(length)}});
    // Some tests call this several times, and the check below expects the new report to stand
    // alone in the list.
    delegate->clear();
    core->getDeviceInfo();
    // An ASSERT cannot be used in a function that returns a value. If the report does not come,
    // the test goes on with whatever dictionary was there before.
    EXPECT_EQ(callsAfter(1), (Calls{"deviceInfo"}));
    return delegate->lastDict;
  }
};

// A record of 14 bytes is accepted: the versions, tracks and battery are reported, and the fields
// it is too short to hold are left out.
TEST_F(RezDeviceInfoTest, ShortRecordHasNeitherKeysNorCardSerialNumber) {
  const platform::Value info = infoOf(sim::OldAudioDeviceRecord{}, 14);
  EXPECT_EQ(platform::stringOf(info, "firmwareVersion"), "8.2A");
  EXPECT_EQ(platform::stringOf(info, "hardwareVersion"), "3.1");
  EXPECT_EQ(platform::stringOf(info, "bootLoaderVersion"), "1.05");
  EXPECT_EQ(info["isSupportedTrack1"], true);
  EXPECT_EQ(info["isSupportedTrack2"], true);
  EXPECT_EQ(info["isSupportedTrack3"], false);
  EXPECT_EQ(info["isSupportedNfc"], true);
  EXPECT_EQ(platform::stringOf(info, "batteryLevel"), "0.774");
  EXPECT_EQ(platform::stringOf(info, "batteryPercentage"), "0");
  // The keys must be absent from the dictionary, not present with empty text.
  for (const char* absent : {"pinKsn", "trackKsn", "emvKsn", "uid", "csn"}) EXPECT_FALSE(info.contains(absent)) << absent;
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
}

// One record is changed step by step, so values set earlier, such as the build 0x12, still hold in
// the later checks.
TEST_F(RezDeviceInfoTest, FirmwareTextFollowsVersionLetterAndBuild) {
  sim::OldAudioDeviceRecord device;
  device.firmware[0] = 8;
  device.firmware[1] = 3;
  device.build = 0x12;
  // The build is written as its two hex digits, so 0x12 shows as 12 and not as 18. The letter 'A'
  // is 0x41.
  EXPECT_EQ(platform::stringOf(infoOf(device, 76), "firmwareVersion"), "8.3.A.12");
  // "4A" read as a number is 4: no build byte.
  device.letter = 'J';
  EXPECT_EQ(platform::stringOf(infoOf(device, 76), "firmwareVersion"), "8.3.J");
  device.firmware[1] = 2;
  device.letter = 'A';
  // For 8.2 the letter follows without a dot and the build is left out, although the record still
  // has 0x12 in it.
  EXPECT_EQ(platform::stringOf(infoOf(device, 76), "firmwareVersion"), "8.2A");
  // A 76-byte record without a longer serial number: no card serial number.
  EXPECT_FALSE(infoOf(device, 76).contains("csn"));
}

TEST_F(RezDeviceInfoTest, RecordTooShortForTheCardSerialNumberHasNoBuildByte) {
  sim::OldAudioDeviceRecord device;
  device.firmware[0] = 8;
  device.firmware[1] = 4;
  // 31 bytes: one short of the serial number's 10 bytes after byte 22.
  const platform::Value info = infoOf(device, 31);
  EXPECT_EQ(platform::stringOf(info, "firmwareVersion"), "8.4.A");
  EXPECT_FALSE(info.contains("csn"));
}

// Checks the fields at the end of a full record, where the card serial number comes from the
// longer form.
TEST_F(RezDeviceInfoTest, LongRecordWithKeysAndALongerCardSerialNumber) {
  sim::OldAudioDeviceRecord device;
  device.firmware[0] = 9;
  device.firmware[1] = 1;
  device.longCsn = {0x56, 0x78};
  device.build = 0x07;
  device.charging = true;
  // Two bytes more than the 76 used above, which makes room for the serial number 56 78.
  const platform::Value info = infoOf(device, 78);
  EXPECT_EQ(platform::stringOf(info, "firmwareVersion"), "9.1.A.07");
  EXPECT_EQ(platform::stringOf(info, "csn"), "5678");
  // Ten bytes of KSN give 20 hex digits, and the twelve bytes of the uid below give 24.
  EXPECT_EQ(platform::stringOf(info, "trackKsn"), std::string(20, '2'));
  EXPECT_EQ(platform::stringOf(info, "uid"), std::string(24, '4'));
  EXPECT_EQ(platform::stringOf(info, "batteryPercentage"), "") << "none while charging";
}

TEST_F(RezDeviceInfoTest, PinKeyOfEightsTakesTheEmvKeysPrefix) {
  sim::OldAudioDeviceRecord device;
  device.pinKsn = bytes("88888812345678901234");
  device.emvKsn = bytes("FFFF9876543210000001");
  // The six leading eights are replaced by FFFF01, whose FFFF also begins the EMV key, and the
  // other 14 digits of the PIN key stay as they were.
  EXPECT_EQ(platform::stringOf(infoOf(device, 56), "pinKsn"), "FFFF0112345678901234");
}

// Eleven bytes are refused outright: the error replaces the device information, while 14 bytes
// were enough above.
TEST_F(RezDeviceInfoTest, RecordOfElevenBytesIsAnError) {
  firmware().replyTo(0x08, {{0x09, Bytes(11, 0x01)}});
  core->getDeviceInfo();
  EXPECT_EQ(callsAfter(1), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 2"}));
}

TEST_F(RezDeviceInfoTest, PresenceProbeAnsweredIsYes) {
  firmware().replyTo(0x08, {{0x09, sim::OldAudioDeviceRecord{}.encode(14)}});
  // The probe uses the same command 0x08 as getDeviceInfo, but its answer must be reported as
  // presence and not as device information.
  core->isDeviceHere();
  EXPECT_EQ(callsAfter(1), (Calls{"deviceHere YES"}));
  // The answer must also lower this flag, so that it does not stay set once the probe is over.
  EXPECT_FALSE(record()->get(&RezUzova0CmdFields::isGettingProductInfo));
}

// Covers both ends of the KSN record: one too short to decode, and one that has a longer serial
// number of length zero.
TEST_F(RezResultsTest, KeySerialNumbers) {
  firmware().replyTo(0x2A, {{0x2B, Bytes(40, 0x01)}});
  core->getKsn();
  ASSERT_EQ(callsAfter(1), (Calls{"ksn"}));
  // A short record is not an error here: the report still comes, with an empty dictionary.
  EXPECT_EQ(delegate->lastDict, platform::Value::object()) << "40 bytes: too short";
  delegate->clear();
  // Index 52 is the last of the 53 bytes, so nothing follows the length.
  Bytes longer(53, 0x01);
  longer[52] = 0;  // a longer serial number of no bytes
  firmware().replyTo(0x2A, {{0x2B, longer}});
  core->getKsn();
  ASSERT_EQ(callsAfter(1), (Calls{"ksn"}));
  EXPECT_EQ(platform::stringOf(delegate->lastDict, "csn"), "");
  // The replacement covers the whole string, so the expected text is simply the byte 01 twelve
  // times.
  EXPECT_EQ(platform::stringOf(delegate->lastDict, "uid"), std::string(24, '0').replace(0, 24, "010101010101010101010101"));
}

// One row: the operation, the command it sends, the single message the reader answers with, and
// the line the delegate should record.
struct ReplyCase {
  const char* what;
  std::function<void(RezUzova0Controller&)> operation;
  int command;
  // The id of the answer is the command's id plus one, except for the contactless exchange, where
  // 0x3E is answered with 0x3B.
  sim::OldAudioFirmware::Message reply;
  const char* call;
};

// Takes short, empty, damaged and good answers through the same path. An empty answer to chip on
// or to an APDU is a failed result, not a communication error.
TEST_F(RezResultsTest, RepliesOfTheStandAloneCommands) {
  using Firmware = sim::OldAudioFirmware;
  // The answer can decide which report comes: both sendApdu rows with a good check send the same
  // APDU, but 80 in the answer gives apduPkcs7 and 00 gives apdu, where 12 hex is reported as
  // length 18. In the chip-on row, ten bytes of KSN are followed by the length 0002 and the ATR
  // 3B00. A setting update maps 00 to 175 and 02 to 178, and the unlisted 09 falls back to 176.
  const ReplyCase cases[] = {
      {"chip on, 5 bytes", [](auto& c) { c.powerOnIcc(); }, 0x26, {0x27, Bytes(5, 0x01)},
       "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 4"},
      {"chip on, no ATR", [](auto& c) { c.powerOnIcc(); }, 0x26, {0x27, rezJoin(Bytes(10, 0x11), {0x00, 0x00})},
       "powerOnIcc YES 11111111111111111111  0"},
      {"chip on", [](auto& c) { c.powerOnIcc(); }, 0x26, {0x27, rezJoin(Bytes(10, 0x11), {0x00, 0x02, 0x3B, 0x00})},
       "powerOnIcc YES 11111111111111111111 3B00 2"},
      {"chip on, nothing", [](auto& c) { c.powerOnIcc(); }, 0x26, {0x27, {}}, "powerOnIcc NO   0"},
      {"chip off", [](auto& c) { c.powerOffIcc(); }, 0x28, {0x29, {0x00}}, "powerOffIcc YES"},
      {"chip off refused", [](auto& c) { c.powerOffIcc(); }, 0x28, {0x29, {0x01}}, "powerOffIcc NO"},
      {"padded APDU", [](auto& c) { c.sendApdu("00A4", 2); }, 0x78,
       {0x79, rezJoin({0x01, 0x01}, Firmware::withSpecialCheck({0x80, 0x00, 0x90, 0x00}))}, "apduPkcs7 YES 9000"},
      {"APDU", [](auto& c) { c.sendApdu("00A4", 2); }, 0x78,
       {0x79, rezJoin({0x01, 0x01}, Firmware::withSpecialCheck({0x00, 0x12, 0x90, 0x00}))}, "apdu YES 9000 18"},
      {"APDU, wrong check", [](auto& c) { c.sendApdu("00A4", 2); }, 0x78,
       {0x79, {0x01, 0x01, 0x00, 0x12, 0x90, 0x00, 0x00}},
       "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7"},
      {"APDU, nothing", [](auto& c) { c.sendApduWithPkcs7Padding("00A4"); }, 0x78, {0x79, {}}, "apduPkcs7 NO "},
      {"contactless on", [](auto& c) { c.powerOnNfc(""); }, 0x36, {0x37, {0x00, 0x02, 0xAB, 0xCD}},
       "powerOnNfc YES ABCD 2"},
      {"contactless on, one byte", [](auto& c) { c.powerOnNfc(""); }, 0x36, {0x37, {0x00}},
       "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 5"},
      {"contactless off", [](auto& c) { c.powerOffNfc(); }, 0x38, {0x39, {0x00}}, "powerOffNfc YES"},
      {"exchange 000102", [](auto& c) { c.nfcDataExchange("01", 1); }, 0x3E, {0x3B, {0x00, 0x01, 0x02}},
       "nfcData 189  0"},
      {"exchange 000101", [](auto& c) { c.nfcDataExchange("01", 1); }, 0x3E, {0x3B, {0x00, 0x01, 0x01}},
       "nfcData 190  0"},
      {"exchange, no card", [](auto& c) { c.nfcDataExchange("01", 1); }, 0x3E, {0x3B, {0x00}}, "nfcData 190  0"},
      {"exchange, one byte", [](auto& c) { c.nfcDataExchange("01", 1); }, 0x3E, {0x3B, {0x05}},
       "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 3B"},
      {"FeliCa, no card", [](auto& c) { c.readFelicaCardData("01"); }, 0x3C, {0x3D, {0x00, 0x01, 0x01, 0xC5}},
       "felica 190 "},
      {"FeliCa", [](auto& c) { c.readFelicaCardData("01"); }, 0x3C,
       {0x3D, Firmware::withSpecialCheck({0x00, 0x02, 0x12, 0x34})}, "felica 188 00021234"},
      {"FeliCa, wrong check", [](auto& c) { c.readFelicaCardData("01"); }, 0x3C, {0x3D, {0x00, 0x02, 0x12, 0x34, 0x00}},
       "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 3D"},
      {"PIN block", [](auto& c) { c.encryptPin("1234", "6222"); }, 0x40, {0x41, rezJoin(Bytes(10, 0x01), Bytes(8, 0x0E))},
       "encryptPin 0E0E0E0E0E0E0E0E 01010101010101010101"},
      {"PIN block of 17 bytes", [](auto& c) { c.encryptPin("1234", "6222"); }, 0x40, {0x41, Bytes(17, 0x01)},
       "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 41"},
      {"setting updated", [](auto& c) { c.updateTerminalSetting("01"); }, 0x46, {0x47, {0x00}}, "updateSetting 175"},
      {"setting update 2", [](auto& c) { c.updateTerminalSetting("01"); }, 0x46, {0x47, {0x02}}, "updateSetting 178"},
      {"setting update, other", [](auto& c) { c.updateTerminalSetting("01"); }, 0x46, {0x47, {0x09}},
       "updateSetting 176"},
      {"setting read", [](auto& c) { c.readTerminalSetting("9F1A"); }, 0x48, {0x49, {0x00, 0x01, 0x56}},
       "readSetting 175 0156"},
      {"setting read 1", [](auto& c) { c.readTerminalSetting("9F1A"); }, 0x48, {0x49, {0x01}}, "readSetting 177 "},
      {"setting read, nothing", [](auto& c) { c.readTerminalSetting("9F1A"); }, 0x48, {0x49, {}}, "readSetting 176 "},
      {"Vovod APDU", [](auto& c) { c.vovodExchangeApdu("00B2"); }, 0x76,
       {0x77, Firmware::withSpecialCheck({0x1B, 0x00, 0x90, 0x00})}, "vovod 9000"},
      {"Vovod APDU, wrong check", [](auto& c) { c.vovodExchangeApdu("00B2"); }, 0x76,
       {0x77, {0x1B, 0x00, 0x90, 0x00, 0x00}}, "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 77"},
  };
  for (const auto& c : cases) {
    delegate->clear();
    // Several rows use the same command, so the answer is set anew before each operation.
    firmware().replyTo(static_cast<std::uint8_t>(c.command), {c.reply});
    c.operation(*core);
    EXPECT_EQ(callsAfter(1, 0.3), (Calls{c.call})) << c.what;
    // Some answers leave the command in place, such as the PIN block of 17 bytes. Without this
    // reset the next row would start with that command still current.
    core->ResetTimerAndResetTempData();
  }
}

// A good answer has 18 bytes, ten of KSN and eight of PIN block. With 17 the error is reported,
// but the current command is not cleared.
TEST_F(RezResultsTest, WrongPinBlockLengthLeavesTheCommandAsItIs) {
  firmware().replyTo(0x40, {{0x41, Bytes(17, 0x01)}});
  core->encryptPin("1234", "6222");
  ASSERT_EQ(callsAfter(1), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 41"}));
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "kCmdSet_encryptPin_0x40") << "no reset";
}

// The answer 0x37 belongs to power-on, 0x36, while the core is waiting on power-off, 0x38. It must
// cause neither a power-on report nor a power-off report.
TEST_F(RezResultsTest, ContactlessPowerOnOfAnotherCommandIsDropped) {
  firmware().replyTo(0x38, {{0x37, {0x00, 0x02, 0xAB, 0xCD}}});
  core->powerOffNfc();
  runFor(1);
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(RezResultsTest, RepeatedFirstPieceOfEncryptedDataIsNotAddedAgain) {
  // Two full pieces of 480 characters, so two answers are needed before the result is complete.
  core->encryptData(std::string(960, '1'));
  ASSERT_TRUE(waitForCommand(0x42));
  Bytes piece1{0x02, 0x01};
  piece1.insert(piece1.end(), 10, 0x99);
  piece1.push_back(0xAA);
  firmware().raise({{0x43, piece1}});
  ASSERT_TRUE(waitForCommand(0x42, 2));
  // The first answer comes once more ahead of the second. Adding it again would give AAAABB.
  firmware().raise({{0x43, piece1}, {0x43, {0x02, 0x02, 0xBB}}});
  EXPECT_EQ(callsAfter(1), (Calls{"encryptData AABB 99999999999999999999"}));
  // The repeated answer must not make the core send a piece again either, so the count stays at
  // two.
  EXPECT_EQ(firmware().timesHeard(0x42), 2);
}

}  // namespace
