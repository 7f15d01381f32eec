// The command groups against the simulated terminal's firmware, as the
// terminal API and the card flow use them.
#include <gtest/gtest.h>

#include <string>

#include "tests/readers/terminal/arq/group_fixture.h"
#include "tests/readers/terminal/arq/openssl_check.h"

using platform::bytes::Bytes;

namespace {

// Calls the command groups on the worker thread and checks three things: the integer result, the
// out parameter and the state the simulated terminal is left in. Commands that end without the
// clock moving go through run; those that must be seen waiting go through start, so that the test
// can press keys or move the clock in between. Keys pressed beforehand are kept for the next
// entry, which lets run serve key entries too. Refusals come back as negative results, while
// lengths, positions and handles are zero or more. Steps within a test build on each other, so
// their order matters.
std::string text(const std::optional<Bytes>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

TEST_F(TerminalGroupTest, SystemCommandsReadAndSetTheTerminal) {
  ArqMisc& misc = groups.misc;
  std::optional<Bytes> item;
  // The result is the length of the item, so the 16 matches the 16 digits compared next.
  EXPECT_EQ(run([&] { return misc.getSystemInfoIndex(6, item); }), 16);
  EXPECT_EQ(text(item), "1234567890123456");
  EXPECT_EQ(run([&] { return misc.getSystemInfoIndex(2, item); }), 8);
  EXPECT_EQ(text(item), "00000001");
  EXPECT_EQ(run([&] { return misc.setSystemInfoKey(4, 9); }), 0);
  EXPECT_EQ(run([&] { return misc.getSystemInfoIndex(4, item); }), 1);
  EXPECT_EQ(item, Bytes{9});

  std::optional<Bytes> version;
  EXPECT_EQ(run([&] { return misc.getRdpVer(version); }), 15);
  EXPECT_EQ(text(version), "ZF200_V1.5.12\r\n");

  EXPECT_EQ(run([&] { return misc.setDate("20250101235930"); }), 0);
  // 23:59:30 plus 45 s crosses midnight, so day and time must both roll over to 00:00:15 on the
  // 2nd. The run calls do not move the clock, which keeps the second exact.
  env.advance(45);
  EXPECT_EQ(run([&] { return misc.getDate(); }), std::optional<std::string>("20250102000015"));
  // Month 13 is refused.
  EXPECT_EQ(run([&] { return misc.setDate("20251301000000"); }), -3);

  // Four bytes are passed with a count of 3; the result follows the count, not the size of the
  // data.
  EXPECT_EQ(run([&] { return misc.writeNvSramOffset(4000, 3, {0xA1, 0xB2, 0xC3, 0xD4}); }), 3);
  std::optional<Bytes> nv;
  EXPECT_EQ(run([&] { return misc.readNvSramOffset(3999, 5, nv); }), 5);
  // The read starts one byte before the written range and ends one after it. substr(2) drops the
  // two hex digits of byte 3999, and byte 4003 is compared with the simulator's own memory.
  EXPECT_EQ(platform::bytes::hexEncode(*nv, true).substr(2), "A1B2C3" + platform::bytes::hexEncode(Bytes{terminal->nvMemory()[4003]}, true));
  // 4090 + 10 is 4100, past the 4096 bytes. The write below goes over by a single byte, 4095 + 2 =
  // 4097.
  EXPECT_EQ(run([&] { return misc.readNvSramOffset(4090, 10, nv); }), -3);
  EXPECT_EQ(run([&] { return misc.writeNvSramOffset(4095, 2, {1, 2}); }), -3);

  std::optional<Bytes> a, b;
  EXPECT_EQ(run([&] { return misc.getRnd(a, 16); }), 0);
  EXPECT_EQ(run([&] { return misc.getRnd(b, 16); }), 0);
  // Without this check two missing values would reach the dereference below.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 16u);
  EXPECT_NE(a, b);

  EXPECT_EQ(run([&] { return misc.buzzerCtlRepeat(2, 100, 50); }), 0);
  // The repeat count travels inside one command, so two beeps leave one entry.
  ASSERT_EQ(terminal->buzzes().size(), 1u);
  EXPECT_EQ(terminal->buzzes()[0].offTime, 50);
  EXPECT_EQ(run([&] { return misc.echoWithOutPermissionTimeout(3000); }), 0);
  EXPECT_EQ(run([&] { return misc.enterCmdMode(); }), 0);
  EXPECT_EQ(terminal->echoes(), 1);
  EXPECT_EQ(terminal->commandModeEntries(), 1);
}

TEST_F(TerminalGroupTest, TheDisplayShowsTextsDialogsAndTheIdleScreen) {
  ArqLcd& lcd = groups.lcd;
  EXPECT_EQ(run([&] { return lcd.lcdClear(); }), 0);
  EXPECT_EQ(run([&] { return lcd.lcdString(0, 26, "请刷卡或插卡"); }), 0);
  EXPECT_EQ(run([&] { return lcd.lcdHline(0, 40, 128); }), 0);
  ASSERT_EQ(terminal->display().texts.size(), 1u);
  EXPECT_EQ(terminal->display().texts[0].text, "请刷卡或插卡");
  EXPECT_EQ(terminal->display().texts[0].y, 26);
  EXPECT_EQ(terminal->display().lines.size(), 1u);

  MposDialogContent dialog;
  dialog.setTitle(40, "消费");
  dialog.setLine1(0, "金额: 12.50");
  dialog.setLine3(8, "请确认");
  EXPECT_EQ(run([&] { return lcd.lcdShowDialog(dialog); }), 0);
  ASSERT_TRUE(terminal->display().dialog);
  const auto& entries = *terminal->display().dialog;
  EXPECT_EQ(entries[0].text, "消费");
  EXPECT_EQ(entries[0].x, 40);
  EXPECT_EQ(entries[1].text, "金额: 12.50");
  EXPECT_EQ(entries[2].text, "");
  EXPECT_EQ(entries[3].text, "请确认");

  EXPECT_EQ(run([&] { return lcd.lcdBacklight(1); }), 0);
  EXPECT_EQ(run([&] { return lcd.lcdShowDesk(); }), 0);
  EXPECT_TRUE(terminal->display().idleScreen);
  EXPECT_EQ(terminal->display().backlight, 1);
}

TEST_F(TerminalGroupTest, KeyWaitsAnswerTheKeyPressedOrTimeOut) {
  ArqKey& key = groups.key;
  // The worker writes through this pointer, so the variable must outlive the wait. It is read only
  // after the result has reached the main thread.
  std::uint8_t pressed = 0;
  auto waiting = start([&] { return key.getKey(&pressed, 5000); });
  env.runUntilIdle();
  env.advance(2);
  // Two seconds without a key must not end the wait; the clock moves on but the command still
  // blocks.
  EXPECT_FALSE(waiting->result);
  terminal->pressKey(13);
  env.runUntilIdle();
  ASSERT_TRUE(waiting->result);
  EXPECT_EQ(*waiting->result, 0);
  EXPECT_EQ(pressed, 13);

  // The terminal gives up at 5 s, before the exchange would at 6 s.
  auto timedOut = start([&] { return key.getKey(&pressed, 5000); });
  env.runUntilIdle();
  // Ten seconds pass both limits, so the time taken, not the mere end, tells which one ended the
  // wait.
  env.advance(10);
  ASSERT_TRUE(timedOut->result);
  EXPECT_EQ(*timedOut->result, -4);
  EXPECT_DOUBLE_EQ(timedOut->took(), 5.0);

  std::optional<Bytes> typed;
  terminal->pressKeys("ab12");
  // Key 8 takes back the last character and key 13 ends the entry: ab12 becomes ab1, and the
  // result is its length, 3.
  terminal->pressKey(8);
  terminal->pressKey(13);
  EXPECT_EQ(run([&] { return key.getAsciiStrNWriteAtX(0, 0, 1, 8, 1, 0, 30000, typed); }), 3);
  EXPECT_EQ(text(typed), "ab1");
  // Key 27 gives the entry up, which is told apart from a time-out by its own code.
  terminal->pressKey(27);
  EXPECT_EQ(run([&] { return key.getAsciiStrNWriteAtX(0, 0, 1, 8, 1, 0, 30000, typed); }), -5);

  std::optional<Bytes> amount;
  terminal->pressKeys("1250");
  terminal->pressKey(13);
  EXPECT_EQ(run([&] { return key.getTransAmountAtX(0, 0, 30000, amount); }), 0);
  // The digits fill a 12-digit BCD field from the right, so 1250 becomes six bytes ending in 12
  // 50.
  EXPECT_EQ(amount, hexBytes("000000001250"));
}

TEST_F(TerminalGroupTest, PinEntryAnswersThePinBlockOfTheCard) {
  PinInput_II pin;
  pin.setX(53);
  pin.setY(45);
  pin.setType(1);
  pin.setTimeOutS(40);
  ASSERT_EQ(pin.setLimitLen(10), 0);
  ASSERT_EQ(pin.setPan("6222021234567890"), 0);
  const Bytes parameter = hexBytes("1122334455667788");
  std::optional<Bytes> block;

  // The entry is started first and the keys follow, so this covers a PIN typed while the command
  // already waits. pin and block are captured by reference and must live until the result is in.
  auto entry = start([&] { return groups.input.commPinInput(1, &pin, parameter, block); });
  env.runUntilIdle();
  terminal->pressKeys("1234");
  terminal->pressKey(13);
  env.runUntilIdle();
  ASSERT_TRUE(entry->result);
  EXPECT_EQ(*entry->result, 0);
  // ISO format 0: 04 12 34 FF.. XOR 0000 2021 2345 6789, under the session
  // key of the parameter block.
  ASSERT_TRUE(block);
  // Decrypting must give the clear block back. The card number's part is its last 12 digits
  // without the final one, 202123456789; for example 34 XOR 20 is 14, and FF XOR 21 is DE.
  EXPECT_EQ(opensslTripleDes(opensslSessionKey(sim::SimZF200::terminalKey(), parameter), *block, false),
            hexBytes("041214DEDCBA9876"));

  // The plain entry answers the block itself.
  terminal->pressKeys("1234");
  terminal->pressKey(13);
  EXPECT_EQ(run([&] { return groups.input.pinInput(&pin, block); }), 0);
  EXPECT_EQ(block, hexBytes("041214DEDCBA9876"));

  std::optional<Bytes> untouched;
  terminal->pressKey(27);
  EXPECT_EQ(run([&] { return groups.input.pinInput(&pin, untouched); }), -3001);
  // The terminal's wait is at most 255 s; the exchange waits 300 s.
  pin.setTimeOutS(300);
  auto slow = start([&] { return groups.input.pinInput(&pin, untouched); });
  env.runUntilIdle();
  // The clock goes past 255 s and 300 s alike; the time taken of 255 s shows that the terminal
  // ended the wait.
  env.advance(301);
  ASSERT_TRUE(slow->result);
  EXPECT_EQ(*slow->result, -3002);
  EXPECT_DOUBLE_EQ(slow->took(), 255.0);
  // Neither the cancelled nor the timed-out entry may write the out parameter.
  EXPECT_EQ(untouched, std::nullopt);
}

TEST_F(TerminalGroupTest, PinParametersKeepTheirLimits) {
  PinInput_II pin;
  EXPECT_EQ(pin.getTimeOutS(), 60);
  EXPECT_EQ(pin.setLimitLen(3), -1);
  EXPECT_EQ(pin.setLimitLen(13), -1);
  // Both refused lengths, one below the range of 4 to 12 and one above it, must leave the limit at
  // its former 12.
  EXPECT_EQ(pin.limitLen, 12);
  EXPECT_EQ(pin.setLimitLen(4), 0);
  EXPECT_EQ(pin.setLimitLen(12), 0);
  EXPECT_EQ(pin.setPan("6222"), 0);
  // An empty number is accepted without effect: the result is 0, yet the earlier number stays.
  EXPECT_EQ(pin.setPan(""), 0);
  EXPECT_EQ(pin.pan, "6222");
  // The block's work area holds 122 characters after its 6 bytes.
  EXPECT_EQ(pin.setPan(std::string(123, '1')), -1);
  EXPECT_EQ(pin.panLen, 4);
  EXPECT_EQ(pin.setPan(std::string(122, '1')), 0);
  // The block is written from index 2, so the buffer needs two bytes more than the work area.
  std::uint8_t work[PinInput_II::kWorkArea + 2] = {};
  // 6 bytes ahead of the number plus its 122 characters give 128. The number's length sits in the
  // sixth byte, at index 5 of the block.
  EXPECT_EQ(pin.outParam(work, 2), 128);
  EXPECT_EQ(work[2 + 5], 122);
}

TEST_F(TerminalGroupTest, TheKeyStoreLoadsSelectsAndReportsKeyGroups) {
  ArqKeyRel& keys = groups.keyRel;
  const Bytes key16(16, 0x11);
  // Starts at a value the terminal does not answer here, so a status that was never written would
  // show.
  std::uint8_t status = 0xFF;
  EXPECT_EQ(run([&] { return keys.importMainKeyGroupFid(0, 1, key16, hexBytes("0000000000000000"), hexBytes("AABBCCDDEE")); }), 0);
  EXPECT_EQ(run([&] { return keys.importWorkKeyGroupFid(0, 1, 2, Bytes(8, 0x22), std::nullopt, std::nullopt); }), 0);
  EXPECT_EQ(run([&] { return keys.getKeyGroupStatusFid(0, 1, &status); }), 0);
  // The status is 3 once the group holds both a main key and a work key, and returns to 0 after
  // the group is cleared.
  EXPECT_EQ(status, 3);
  EXPECT_EQ(terminal->keyGroups()[std::pair(0, 1)].mainKey, key16);

  std::optional<Bytes> current;
  EXPECT_EQ(run([&] { return keys.setCurKeyGroupFid(0, 1); }), 0);
  EXPECT_EQ(run([&] { return keys.getCurKeyGroup(current); }), 0);
  EXPECT_EQ(current, (Bytes{0, 1}));

  const Bytes ksn = hexBytes("FFFF9876543210E00000");
  EXPECT_EQ(run([&] { return keys.importDukptKeyGroup(2, key16, Bytes{}, hexBytes("01020304"), ksn, std::nullopt, std::nullopt); }), 0);
  std::optional<Bytes> currentKsn;
  // No select call stands between loading this group and asking, so the load itself makes its KSN
  // the current one. The result is the length, 10 bytes.
  EXPECT_EQ(run([&] { return keys.getCurrKsn(currentKsn); }), 10);
  EXPECT_EQ(currentKsn, ksn);

  EXPECT_EQ(run([&] { return keys.clearSpeKeyGroupFid(0, 1); }), 0);
  EXPECT_EQ(run([&] { return keys.getKeyGroupStatusFid(0, 1, &status); }), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run([&] { return keys.clearSpeKeyGroupFid(5, 1); }), -2);       // invalid key type
  // The same call succeeded with group 1 above; group 12 is out of range and gets a code different
  // from that of a bad key type.
  EXPECT_EQ(run([&] { return keys.importMainKeyGroupFid(0, 12, key16, std::nullopt, std::nullopt); }), -4);
  terminal->setInjectionCounts(3, 2);
  EXPECT_EQ(run([&] { return keys.keyInjection(); }), 3);
  EXPECT_EQ(run([&] { return keys.crlInjection(); }), 2);
  EXPECT_EQ(run([&] { return keys.clearAllKeyGroups(); }), 0);
  EXPECT_TRUE(terminal->keyGroups().empty());
}

TEST_F(TerminalGroupTest, FilesAreWrittenReadAndRemovedByName) {
  ArqFile& file = groups.file;
  const std::string name = "交易记录.log";
  // Mode 0 opens existing files only; mode 1 below creates the file.
  EXPECT_EQ(run([&] { return file.FileOpen(name, 0); }), -3);  // not there yet
  const int handle = run([&] { return file.FileOpen(name, 1); });
  ASSERT_GT(handle, 0);
  Bytes contents(1200);
  // Multiplying by the odd 13 gives 256 different values before the pattern repeats, so a read
  // shifted by a few bytes is caught. Byte 100, for example, is 1300 mod 256 = 20.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 13);
  EXPECT_EQ(run([&] { return file.FileWrite(handle, contents, 1018); }), 1018);
  // Continues where the first write ended: 1018 + 182 = 1200, the size asked for next.
  EXPECT_EQ(run([&] { return file.FileWrite(handle, Bytes(contents.begin() + 1018, contents.end()), 182); }), 182);
  EXPECT_EQ(run([&] { return file.FileGetFileSize(name); }), 1200);
  EXPECT_EQ(run([&] { return file.FileLseek(handle, 100, 0); }), 100);

  std::optional<Bytes> read;
  EXPECT_EQ(run([&] { return file.FileRead(handle, read, 1009); }), 1009);
  EXPECT_EQ(read, Bytes(contents.begin() + 100, contents.begin() + 1109));
  // The position stands at 100 + 1009 = 1109, so 91 of the 1200 bytes are left. A short read
  // answers what there is and is not an error.
  EXPECT_EQ(run([&] { return file.FileRead(handle, read, 1009); }), 91);
  // Mode 2 counts from the end of the file, mode 0 above from its start.
  EXPECT_EQ(run([&] { return file.FileLseek(handle, 1, 2); }), -3);  // past the end
  EXPECT_EQ(run([&] { return file.FileClose(handle); }), 0);
  EXPECT_EQ(run([&] { return file.FileClose(handle); }), -3);
  EXPECT_EQ(run([&] { return file.FileUnlink(name); }), 0);
  EXPECT_EQ(run([&] { return file.FileUnlink(name); }), -3);
  EXPECT_EQ(run([&] { return file.FileGetFileSize(name); }), -3);
  EXPECT_TRUE(terminal->files().empty());
}

TEST_F(TerminalGroupTest, TheSecurityStatusIsItsEightBytes) {
  terminal->securityStatus() = hexBytes("0102030405060708");
  std::optional<Bytes> status;
  // Unlike the length-returning reads, success here is 0, so the bytes themselves have to be
  // compared.
  EXPECT_EQ(run([&] { return groups.security.getStatus(status); }), 0);
  EXPECT_EQ(status, hexBytes("0102030405060708"));
}

}  // namespace
