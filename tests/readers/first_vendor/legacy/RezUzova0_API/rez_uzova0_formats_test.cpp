// The command format and its probe, FID 61 records, the battery curve and
// the console log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/foundation/paths.h"
#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;
using RezFormatsTest = RezCoreTest;

std::string hexOf(const Bytes& bytes) { return platform::bytes::hexEncode(bytes, true); }

TEST_F(RezFormatsTest, UnansweredProbeSettlesTheOldFormatAndSendsTheWaitingRequest) {
  // Both tries of the probe use up the two silences, so the device information request after them
  // is answered.
  leaveUnanswered(2);
  firmware().replyTo(0x08, {{0x09, sim::OldAudioDeviceRecord{}.encode(14)}});
  // False tells the caller not to send now: the probe goes first, and this request is kept until
  // the format is settled.
  EXPECT_FALSE(core->isCheckedDeviceCommandFormat("kCmdSet_GetDeviceInfo_0x08"));
  EXPECT_EQ(callsAfter(1, 0.5, 5), (Calls{"deviceInfo"}));
  EXPECT_EQ(heardIDs(), (std::vector<int>{0x50, 0x50, 0x08}));
  EXPECT_EQ(lastHeard(0x50), (Bytes{0x10, 0x01, 0x00}));
  EXPECT_EQ(platform::intOf(record()->get(&RezUzova0CmdFields::unifiedDeviceInfoDict), "commandFormat"), 0);
  EXPECT_EQ(platform::stringOf(record()->get(&RezUzova0CmdFields::unifiedDeviceInfoDict), "productName"), "RezUzova");
  EXPECT_FALSE(core->isSupportNewCommandFormat());
  EXPECT_TRUE(core->isCheckedDeviceCommandFormat("kCmdSet_GetDeviceInfo_0x08")) << "known now";
}

TEST_F(RezFormatsTest, ProbeAnsweredSettlesTheOldFormat) {
  // Even an empty answer settles the old format, the same outcome as silence, but after a single
  // try.
  firmware().replyTo(0x50, {{0x51, {}}});
  EXPECT_FALSE(core->isCheckedDeviceCommandFormat("kCmdSet_getKsn_0x2A"));
  runFor(1);
  EXPECT_EQ(heardIDs(), (std::vector<int>{0x50})) << "a waiting request other than device information is dropped";
  EXPECT_EQ(platform::intOf(record()->get(&RezUzova0CmdFields::unifiedDeviceInfoDict), "commandFormat"), 0);
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
}

TEST_F(RezFormatsTest, CardCheckGoesInTheOldFormat) {
  leaveUnanswered(1);
  core->checkCard();
  ASSERT_TRUE(waitForCommand(0x7A));
  EXPECT_FALSE(core->isCurrCmdSendByNewCommandFormat());
  EXPECT_EQ(firmware().heardCommands()[0].flag, 0x00);
  EXPECT_EQ(lastHeard(0x7A), Bytes{0x10});
}

TEST(RezFid61Test, RecordsAreUnwrappedAndChecked) {
  const std::string good = hexOf(sim::OldAudioFirmware::fid61({0x01, 0x02, 0x03}));
  EXPECT_EQ(RezUzova0Controller::validateFormat61(good), "010203");
  std::string bad = good;
  // Swaps the last digit for a different one whatever it was, so the record keeps its length and
  // only the checksum stops matching.
  bad.back() = bad.back() == '0' ? '1' : '0';
  EXPECT_EQ(RezUzova0Controller::validateFormat61(bad), "Invalid FID 61 checksum");
  EXPECT_EQ(RezUzova0Controller::validateFormat61("FF6100FF"), "FF6100FF") << "too short to be a record";
  EXPECT_EQ(RezUzova0Controller::validateFormat61("FF61001001"), "Invalid FID 61 checksum") << "length beyond the data";
  // Text without the FF61 start is returned unchanged even when it is long, so callers can pass
  // values that may not be wrapped.
  const std::string other = "9F26" + std::string(40, 'A');
  EXPECT_EQ(RezUzova0Controller::validateFormat61(other), other);
}

TEST(RezFid61Test, ChipAndTrackVariantsAreDecoded) {
  // Lengths: card data 2, card random 1, PAN random 1, KSN 2, PAN 1.
  const std::string chip = "000000" "0002" "01" "01" "02" "01" "AAAA" "BB" "C1C2" "DD" "EE" "303031" "32353132"
                           "11223344" "55667788";
  const auto emv = RezUzova0Controller::decodeFID61_EMV(chip);
  ASSERT_TRUE(emv);
  EXPECT_EQ((*emv)["encCardData"], "AAAA");
  EXPECT_EQ((*emv)["encCardRandomNumber"], "BB");
  EXPECT_EQ((*emv)["ksn"], "C1C2");
  EXPECT_EQ((*emv)["encPan"], "DD");
  EXPECT_EQ((*emv)["encPanRandomNumber"], "EE");
  // This field and the expiry date are ASCII codes in hex: 30 30 31 reads as "001" and 32 35 31 32
  // as "2512".
  EXPECT_EQ((*emv)["panSequenceNumber"], "001");
  EXPECT_EQ((*emv)["expiryDate"], "2512");
  EXPECT_EQ((*emv)["macRandomNumber"], "55667788");
  EXPECT_EQ((*emv)["formatID"], "61");
  EXPECT_EQ((*emv)["finalMessage"], chip);

  // Track 2 of three bytes cut short: it keeps what there is, the rest is empty.
  const std::string track = "000000" "00" "03" "00" "00" "00" "00" "1234";
  const auto tracks = RezUzova0Controller::decodeFID61_Track(track);
  ASSERT_TRUE(tracks);
  EXPECT_EQ((*tracks)["encTrack2"], "1234");
  EXPECT_EQ((*tracks)["PAN"], "");
  EXPECT_EQ((*tracks)["macData"], "");
  // Eighteen digits only just cover the chip variant's lengths, and sixteen do not reach the end
  // of the track variant's; both give no result instead of empty fields.
  EXPECT_FALSE(RezUzova0Controller::decodeFID61_EMV("000000000000000000"));
  EXPECT_FALSE(RezUzova0Controller::decodeFID61_Track("0000000000000000"));
}

// Voltages come as text or as numbers and the percentage is always text. The ends are flat: 3.40 V
// and below give 0, 4.2 V gives 100, and between them the curve is not a straight line, with 3.7 V
// at 42.
TEST(RezBatteryTest, CurveFromVoltageToPercent) {
  const struct {
    platform::Value voltage;
    const char* percent;
  } rows[] = {{"3.397", "0"}, {3.40, "0"}, {"3.45", "1"}, {"3.7", "42"}, {"4.110", "99"}, {4.2, "100"}, {"0.774", "0"}};
  for (const auto& r : rows) EXPECT_EQ(RezUzova0Controller::batteryVoltageToPercentage(r.voltage), r.percent) << r.voltage;
}

TEST_F(RezFormatsTest, ConsoleLogGoesToTheDocumentsFolder) {
  ASSERT_TRUE(platform::createDirectories(platform::documentsDirectory()));
  // Text still buffered has to leave before the switch, or it would end up in the log and break
  // the exact comparison.
  std::fflush(stderr);
  // Keeps a second descriptor for the real error stream, since the redirection takes over the
  // stream for the whole process.
  const int saved = dup(fileno(stderr));
  RezUzova0Controller::redirectConsoleLogToDocumentFolder();
  std::fputs("RezUzova0 console line\n", stderr);
  std::fflush(stderr);
  // Puts the real stream back, after the flush, so that later tests do not write into the log
  // file.
  dup2(saved, fileno(stderr));
  close(saved);
  std::ifstream log(platform::pathJoin(platform::documentsDirectory(), "console.log"));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "RezUzova0 console line\n");
}

}  // namespace
