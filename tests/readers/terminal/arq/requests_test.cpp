// The request each command sends, byte for byte, and the time-out it
// waits.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/readers/terminal/arq/group_fixture.h"

using platform::bytes::Bytes;

namespace {

// Calls the commands of the groups one after another and compares the request each one puts on the
// simulated terminal with a literal type, id, data and time-out. A table row holds the call and
// the four expected values; the loop below the table queues an answer, runs the call and reads the
// newest request back. Results and output variables are ignored. All rows share one set of
// wrappers and one terminal, whose list of requests grows with each row.
PinInput_II pinParameters(int x, int y, int type, int seconds, std::uint8_t limit, const std::string& pan) {
  PinInput_II pin;
  pin.setX(x);
  pin.setY(y);
  pin.setType(type);
  pin.setTimeOutS(seconds);
  pin.setLimitLen(limit);
  pin.setPan(pan);
  return pin;
}

std::string asciiHex(const std::string& text) { return platform::bytes::hexEncode(text, true); }

// `count` zero bytes as hex.
std::string zeroBytes(int count) { return std::string(2 * static_cast<std::size_t>(count), '0'); }

// Numbers of one byte go out in binary, so position 26 is 1A and a 13-byte file name has length
// 0D. Counts, offsets and times of two or four bytes are packed BCD: offset 1234 is 00001234 and a
// read of 1,009 bytes is 1009. Display text and file names are sent as GB 18030, and lengths count
// those bytes, so 消费 has length 0004.
TEST_F(TerminalGroupTest, EachCommandSendsItsLayoutAndWaitsItsTimeOut) {
  using Groups = TerminalGroups;
  const Bytes eight = hexBytes("0102030405060708");
  const Bytes key16 = hexBytes("00112233445566778899AABBCCDDEEFF");
  const Bytes ksn10 = hexBytes("FFFF9876543210E00000");
  const std::string pan = "6222021234567890";
  std::string xiao;  // "消" 150 times: 300 GB 18030 bytes
  for (int i = 0; i < 150; ++i) xiao += "消";
  std::string first44;
  for (int i = 0; i < 22; ++i) first44 += "CFFB";

  struct Case {
    const char* name;
    std::function<void(Groups&)> call;
    int type, id;
    // Only the data part, without the length bytes in front of it, so a command without parameters
    // has an empty string.
    std::string data;  // hex
    // Milliseconds. Commands that wait for a person or a card get one second more than the time
    // they pass on: getKey with 5000 waits 6000, magcRead with 15000 waits 16000. The terminal can
    // then report its own time-out before the wait here ends.
    int timeOut;
  };
  const Case cases[] = {
      // display
      {"lcdClear", [](Groups& g) { g.lcd.lcdClear(); }, 0x01, 0x01, "", 3000},
      {"lcdString", [](Groups& g) { g.lcd.lcdString(0, 26, "AB"); }, 0x01, 0x07, "001A00024142", 3000},
      {"lcdString empty", [](Groups& g) { g.lcd.lcdString(3, 4, ""); }, 0x01, 0x07, "03040000", 3000},
      {"lcdString GB 18030", [](Groups& g) { g.lcd.lcdString(1, 2, "消费"); }, 0x01, 0x07, "01020004CFFBB7D1", 3000},
      {"dialog with only a title",
       [](Groups& g) {
         MposDialogContent dialog;
         // Each of the four entries is the number passed in, a length byte and the text; entries
         // that were never set go out as 00 00.
         dialog.setTitle(0, "消费");
         g.lcd.lcdShowDialog(dialog);
       },
       0x01, 0x09, "0004CFFBB7D1" "0000" "0000" "0000", 3000},
      {"dialog line of 300 bytes",
       [&](Groups& g) {
         MposDialogContent dialog;
         // The length byte holds 300 = 0x12C only as 0x2C = 44, and the text is cut to match: 22
         // characters of two bytes each, as in first44. Were more sent, the entry after it would
         // be read from the middle of this text.
         dialog.setLine2(5, xiao);
         g.lcd.lcdShowDialog(dialog);
       },
       0x01, 0x09, "0000" "0000" "052C" + first44 + "0000", 3000},
      {"lcdImg without data", [](Groups& g) { g.lcd.lcdImg(1, 2, 3, 4, {}); }, 0x01, 0x08, "010203040000", 3000},
      {"lcdImg", [](Groups& g) { g.lcd.lcdImg(1, 2, 8, 1, {0xAA}); }, 0x01, 0x08, "010208010001AA", 3000},
      {"position 300 is its low byte", [](Groups& g) { g.lcd.lcdVline(300, 1, 2); }, 0x01, 0x05, "2C0102", 3000},
      {"lcdHline", [](Groups& g) { g.lcd.lcdHline(1, 2, 3); }, 0x01, 0x06, "010203", 3000},
      {"lcdReverse", [](Groups& g) { g.lcd.lcdReverse(0); }, 0x01, 0x02, "00", 3000},
      {"lcdGrayCtrl", [](Groups& g) { g.lcd.lcdGrayCtrl(7); }, 0x01, 0x04, "07", 3000},
      {"lcdShowDesk", [](Groups& g) { g.lcd.lcdShowDesk(); }, 0x01, 0x0A, "", 3000},
      // keys
      {"getKey", [](Groups& g) { std::uint8_t k; g.key.getKey(&k, 5000); }, 0x02, 0x01, "00005000", 6000},
      {"getAsciiStr",
       [](Groups& g) {
         std::optional<Bytes> text;
         // The first six numbers take one byte each, then 30000 follows as 00030000; the wait is
         // 31000.
         g.key.getAsciiStrNWriteAtX(1, 2, 4, 8, 1, 0, 30000, text);
       },
       0x02, 0x02, "010204080100" "00030000", 31000},
      {"getTransAmount",
       [](Groups& g) {
         std::optional<Bytes> amount;
         g.key.getTransAmountAtX(3, 4, 60000, amount);
       },
       0x02, 0x03, "0304" "00060000", 61000},
      // PIN entry
      {"commPinInput",
       [&](Groups& g) {
         // After the first argument come x 53 = 35, y 45 = 2D, type 01, 40 seconds = 28, limit 10
         // = 0A and the 16 digits behind their length 10. The extra bytes follow with a two-byte
         // length of 0008. The seconds of the record set the wait: 40 s gives 41000.
         const PinInput_II pin = pinParameters(53, 45, 1, 40, 10, pan);
         std::optional<Bytes> block;
         g.input.commPinInput(1, &pin, eight, block);
       },
       0x06, 0x08, "01352D01280A10" + asciiHex(pan) + "0008" "0102030405060708", 41000},
      {"commPinInput without extra bytes",
       [](Groups& g) {
         // A record left as made carries 60 seconds (3C), limit 12 (0C) and no account number.
         // Missing extra bytes are sent as length 0000, not left out.
         const PinInput_II pin;
         std::optional<Bytes> block;
         g.input.commPinInput(1, &pin, std::nullopt, block);
       },
       0x06, 0x08, "01" "0000003C0C00" "0000", 61000},
      {"pinInput of 300 s",
       [](Groups& g) {
         // 300 does not fit the one-byte seconds field, which is sent as FF, while the wait still
         // uses the full value: 300 s gives 301000. A display position of 300, in contrast, is
         // sent as its low byte 2C.
         const PinInput_II pin = pinParameters(0, 0, 0, 300, 12, "");
         std::optional<Bytes> block;
         g.input.pinInput(&pin, block);
       },
       0xE3, 0x03, "000000FF0C00", 301000},
      // miscellaneous
      {"buzzer under a second", [](Groups& g) { g.misc.buzzerCtlRepeat(3, 100, 200); }, 0x0B, 0x01,
       "03" "00000100" "00000200", 1500},
      {"buzzer over a second", [](Groups& g) { g.misc.buzzerCtlRepeat(5, 100, 200); }, 0x0B, 0x01,
       "05" "00000100" "00000200", 2000},
      {"buzzer of no time", [](Groups& g) { g.misc.buzzerCtlRepeat(1, 0, 250); }, 0x0B, 0x01,
       "01" "00000000" "00000250", 1500},
      {"led", [](Groups& g) { g.misc.ledId(4, 1); }, 0x0B, 0x02, "0401", 3000},
      {"setDate", [](Groups& g) { g.misc.setDate("20240506101500"); }, 0x0B, 0x03, asciiHex("20240506101500"), 3000},
      {"setDateWithOutPermission", [](Groups& g) { g.misc.setDateWithOutPermission("20240506101500"); }, 0x0B,
       0x03, asciiHex("20240506101500"), 3000},
      {"getDate", [](Groups& g) { g.misc.getDate(); }, 0x0B, 0x04, "", 3000},
      {"getRnd", [](Groups& g) { std::optional<Bytes> r; g.misc.getRnd(r, 255); }, 0x0B, 0x05, "FF", 3000},
      {"readNvSram", [](Groups& g) { std::optional<Bytes> r; g.misc.readNvSramOffset(1234, 40, r); }, 0x0B, 0x06,
       "00001234" "0040", 3000},
      {"writeNvSram", [](Groups& g) { g.misc.writeNvSramOffset(10, 2, {1, 2, 3}); }, 0x0B, 0x07,
       "00000010" "0002" "0102", 3000},
      {"getSystemInfo", [](Groups& g) { std::optional<Bytes> r; g.misc.getSystemInfoIndex(6, r); }, 0x0B, 0x08,
       "06", 3000},
      {"setSystemInfo", [](Groups& g) { g.misc.setSystemInfoKey(4, 2); }, 0x0B, 0x09, "0402", 3000},
      {"enterCmdMode", [](Groups& g) { g.misc.enterCmdMode(); }, 0x0B, 0x0A, "", 86'400'000},
      {"getRdpVer", [](Groups& g) { std::optional<Bytes> v; g.misc.getRdpVer(v); }, 0x0B, 0x0B, "", 3000},
      {"echo", [](Groups& g) { g.misc.echoWithOutPermissionTimeout(4000); }, 0x00, 0x01, "", 4000},
      // key store
      {"clearAllKeyGroups", [](Groups& g) { g.keyRel.clearAllKeyGroups(); }, 0x0A, 0x01, "", 3000},
      {"clearSpeKeyGroup", [](Groups& g) { g.keyRel.clearSpeKeyGroupFid(1, 2); }, 0x0A, 0x02, "0102", 3000},
      {"main key with check data",
       [&](Groups& g) { g.keyRel.importMainKeyGroupFid(0, 1, key16, hexBytes("000000"), eight); }, 0x0A, 0x03,
       "000110" + platform::bytes::hexEncode(key16, true) + "03000000" "01020304", 3000},
      {"work key with empty check data",
       [&](Groups& g) { g.keyRel.importWorkKeyGroupFid(0, 1, 2, Bytes(key16.begin(), key16.begin() + 8), Bytes{}, std::nullopt); },
       0x0A, 0x04, "00010208" "0011223344556677" "00", 3000},
      {"DUKPT without check data",
       [&](Groups& g) {
         // Layout: first argument, key length 10 and key, check data length, KSN length 0A and
         // KSN, check data length. Absent check data still leaves its length byte 00 in place, so
         // the fields behind it can be found.
         g.keyRel.importDukptKeyGroup(1, key16, std::nullopt, std::nullopt, ksn10, std::nullopt, std::nullopt);
       },
       0x0A, 0x0A,
       "0110" + platform::bytes::hexEncode(key16, true) + "00" "0A" + platform::bytes::hexEncode(ksn10, true) + "00",
       3000},
      {"DUKPT with check data for both",
       [&](Groups& g) {
         // Non-empty check data, here 0000 for the key, is followed by the first 4 of the 8 bytes
         // passed with it. Empty check data for the KSN sends only length 00, and the 8 bytes
         // given for it are dropped.
         g.keyRel.importDukptKeyGroup(3, key16, hexBytes("0000"), eight, ksn10, Bytes{}, eight);
       },
       0x0A, 0x0A,
       "0310" + platform::bytes::hexEncode(key16, true) + "02" "0000" "01020304" "0A" +
           platform::bytes::hexEncode(ksn10, true) + "00",
       3000},
      {"setCurKeyGroup", [](Groups& g) { g.keyRel.setCurKeyGroupFid(0, 0); }, 0x0A, 0x05, "0000", 3000},
      {"getCurKeyGroup", [](Groups& g) { std::optional<Bytes> r; g.keyRel.getCurKeyGroup(r); }, 0x0A, 0x06, "", 3000},
      {"getKeyGroupStatus", [](Groups& g) { std::uint8_t s; g.keyRel.getKeyGroupStatusFid(2, 3, &s); }, 0x0A, 0x07,
       "0203", 3000},
      {"keyInjection", [](Groups& g) { g.keyRel.keyInjection(); }, 0x0A, 0x08, "", 90000},
      {"crlInjection", [](Groups& g) { g.keyRel.crlInjection(); }, 0x0A, 0x09, "", 90000},
      {"getCurrKsn", [](Groups& g) { std::optional<Bytes> r; g.keyRel.getCurrKsn(r); }, 0x0A, 0x0B, "", 3000},
      // security and files
      {"getStatus", [](Groups& g) { std::optional<Bytes> s; g.security.getStatus(s); }, 0x07, 0x01, "", 3000},
      {"FileOpen with a 13-byte name", [](Groups& g) { g.file.FileOpen("消费记录.txt1", 1); }, 0x08, 0x01,
       "010D" "CFFBB7D1BCC7C2BC2E74787431", 3000},
      {"FileClose", [](Groups& g) { g.file.FileClose(12345678); }, 0x08, 0x02, "12345678", 3000},
      {"FileRead of 1,009 bytes", [](Groups& g) { std::optional<Bytes> r; g.file.FileRead(7, r, 1009); }, 0x08,
       0x03, "00000007" "1009", 3000},
      {"FileWrite", [](Groups& g) { g.file.FileWrite(7, {9, 8, 7}, 2); }, 0x08, 0x04, "00000007" "0002" "0908", 3000},
      {"FileLseek", [](Groups& g) { g.file.FileLseek(5, 1234, 2); }, 0x08, 0x05, "00000005" "00001234" "02", 3000},
      {"FileUnlink", [](Groups& g) { g.file.FileUnlink("a"); }, 0x08, 0x06, "0161", 3000},
      {"FileGetFileSize", [](Groups& g) { g.file.FileGetFileSize("ab"); }, 0x08, 0x07, "026162", 3000},
      // card reading
      {"magcRead with the card flow's record",
       [](Groups& g) {
         MagcCard card;
         card.setReadFlag(7);
         card.setTimeout(15000);
         g.magc.magcRead(&card);
       },
       0x03, 0x01, "07" + zeroBytes(10) + "00015000" "00" "0000" "00", 16000},
      {"magcRead with parameter data",
       [](Groups& g) {
         MagcCard card;
         // The block is ten bytes long and index 9 is its last, so 5A stands right before the
         // time. The row sets neither time nor flag, and the record's own 5000 and 07 are sent.
         card.paramBlock[9] = 0x5A;
         card.paramByte1 = 1;
         card.paramData = {0xAB, 0xCD};
         card.paramByte2 = 2;
         g.magc.magcRead(&card);
       },
       0x03, 0x01, "07" + zeroBytes(9) + "5A" "00005000" "01" "0002ABCD" "02", 6000},
      {"iccPresent", [](Groups& g) { std::optional<Bytes> s; g.icc.iccPresent(s); }, 0x04, 0x01, "", 3000},
      // encryption
      {"sha1 of one chunk", [](Groups& g) { std::optional<Bytes> d; g.encryption.sha1(Bytes{'a', 'b', 'c'}, d); },
       0x06, 0x01, "02616263", 3000},
      {"sha256 of nothing", [](Groups& g) { std::optional<Bytes> d; g.encryption.sha256(Bytes{}, d); }, 0x06, 0x02,
       "02", 3000},
      {"DES sends the key's first 8 bytes",
       [&](Groups& g) { std::optional<Bytes> r; g.encryption.desOperationMode(0, key16, eight, r); }, 0x06, 0x03,
       "00" "0011223344556677" "0102030405060708", 3000},
      {"triple DES", [&](Groups& g) { std::optional<Bytes> r; g.encryption.des3OperationMode(1, key16, eight, r); },
       0x06, 0x04, "01" "10" + platform::bytes::hexEncode(key16, true) + "0102030405060708", 3000},
      {"MAC without parameter",
       [](Groups& g) { std::optional<Bytes> r; g.encryption.macCalculateIndex(1, Bytes{1, 2, 3}, std::nullopt, r); },
       0x06, 0x05, "01" "0003" "010203" "0000", 3000},
      {"MAC with parameter", [&](Groups& g) { std::optional<Bytes> r; g.encryption.macCalculateIndex(2, eight, eight, r); },
       0x06, 0x05, "02" "0008" "0102030405060708" "0008" "0102030405060708", 3000},
      {"PIN without account number",
       [](Groups& g) { std::optional<Bytes> r; g.encryption.pinCipherTextIndex(1, "1234", std::nullopt, r); }, 0x06,
       0x06, "01" "04" "31323334" "00", 3000},
      {"PIN with account number",
       [&](Groups& g) { std::optional<Bytes> r; g.encryption.pinCipherTextIndex(1, "123456789012", pan, r); }, 0x06,
       0x06, "01" "0C" + asciiHex("123456789012") + "10" + asciiHex(pan), 3000},
      {"trackEncrypt", [&](Groups& g) { std::optional<Bytes> r; g.encryption.trackEncryptIndex(1, eight, std::nullopt, r); },
       0x06, 0x07, "01" "0008" "0102030405060708" "0000", 3000},
      {"commMac", [&](Groups& g) { std::optional<Bytes> r; g.encryption.commMac(1, Bytes{9}, eight, r); }, 0x06, 0x09,
       "01" "0001" "09" "0008" "0102030405060708", 3000},
      {"commDataEncrypt", [&](Groups& g) { std::optional<Bytes> r; g.encryption.commDataEncrypt(1, eight, eight, r); },
       0x06, 0x0A, "01" "0008" "0102030405060708" "0008" "0102030405060708", 3000},
      {"commTrackEncrypt",
       [&](Groups& g) { std::optional<Bytes> r; g.encryption.commTrackEncrypt(1, "6222D2812", "99", eight, r); }, 0x06,
       0x0B, "01" "0013" "09" + asciiHex("6222D2812") + "02" "3939" "0008" "0102030405060708", 3000},
      {"commTrackEncrypt without track 3",
       [](Groups& g) { std::optional<Bytes> r; g.encryption.commTrackEncrypt(1, "62", std::nullopt, std::nullopt, r); },
       0x06, 0x0B, "01" "0004" "02" "3632" "00" "0000", 3000},
      // EMV kernel
      {"startEmv with a new record",
       [](Groups& g) {
         EmvParam param;
         EmvReturn result;
         g.emvLib.startEmv(&param, &result);
       },
       0xE0, 0x01, "000108" + zeroBytes(31), 121000},
      {"stopEmv", [](Groups& g) { g.emvLib.stopEmv(0, 1); }, 0xE0, 0x02, "0001", 3000},
      {"getEmvData of a two-byte tag",
       [](Groups& g) {
         const int tags[] = {0x5F34};
         std::optional<Bytes> tlv;
         g.emvLib.getEmvData(1, tags, tlv, 1000);
       },
       0xE0, 0x03, "015F34", 1000},
      {"getEmvData of a one-byte tag and 20 s",
       [](Groups& g) {
         // Each tag takes two bytes, so 5A becomes 005A. The time passed is the wait itself, with
         // no second added.
         const int tags[] = {0x5A, 0x9F26};
         std::optional<Bytes> tlv;
         g.emvLib.getEmvData(2, tags, tlv, 20000);
       },
       0xE0, 0x03, "02005A9F26", 20000},
      {"getEmvData without a tag list",
       [](Groups& g) {
         std::optional<Bytes> tlv;
         // With no list the first byte is 00 although 3 was passed, so the request does not
         // announce tags that do not follow.
         g.emvLib.getEmvData(3, nullptr, tlv, 1000);
       },
       0xE0, 0x03, "00", 1000},
      {"emvInit", [](Groups& g) { g.emvCommon.emvInit(0); }, 0xE2, 0x01, "00", 3000},
      {"emvConfigSet with a new record", [](Groups& g) { g.emvFile.emvConfigSet(EmvConfig()); }, 0xE1, 0x01,
       "010101" "00000000" "22" "0156" "02" "0156" "02" "0156" "01" "00" "00" "000000000000" + zeroBytes(8) + "0000" +
           zeroBytes(15) + "00" + zeroBytes(8) + zeroBytes(19) + "0580",
       3000},
      {"emvAidUpdate", [](Groups& g) { g.emvFile.emvAidUpdate(hexBytes("9F0605A000000333")); }, 0xE1, 0x03,
       "9F0605A000000333", 3000},
      {"emvCapkUpdate of nothing", [](Groups& g) { g.emvFile.emvCapkUpdate({}); }, 0xE1, 0x06, "", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows before this one have left their requests in the list, so the check below counts from
    // here.
    const std::size_t before = terminal->requests().size();
    // The terminal answers at once, whatever the command.
    terminal->forceNextResponse(0);
    // A command called on the main thread would fail without sending, so it goes through run. The
    // calls differ in what they return, and the fixed 0 gives run one type to hand back.
    run([&] {
      c.call(groups);
      return 0;
    });
    // Exactly one more: with none, back() would show the previous row's request, and two would
    // mean that a command sent something extra.
    ASSERT_EQ(terminal->requests().size(), before + 1);
    const auto& request = terminal->requests().back();
    EXPECT_EQ(request.type, c.type);
    EXPECT_EQ(request.id, c.id);
    EXPECT_EQ(lastRequestHex(), c.data);
    EXPECT_EQ(lastTimeOut(), c.timeOut);
  }
  // Counted over all rows: the simulator turned down none of the frames.
  EXPECT_EQ(terminal->rejectedFrames(), 0);
}

// The time-out is kept between commands, and lcdBacklight does not set one. The order therefore
// matters: the buzzer first, the backlight directly after it.
TEST_F(TerminalGroupTest, TheBacklightKeepsThePreviousTimeOut) {
  // One answer for each of the two commands, queued up front.
  terminal->forceNextResponse(0);
  terminal->forceNextResponse(0);
  // Five times 100 + 200 ms makes 1,500 ms, for which the buzzer waits 2,000 ms; that differs from
  // the usual 3,000, so it can be recognised after the next command.
  run([&] { return groups.misc.buzzerCtlRepeat(5, 100, 200); });
  run([&] { return groups.lcd.lcdBacklight(1); });
  EXPECT_EQ(lastRequestHex(), "01");
  EXPECT_EQ(lastTimeOut(), 2000);
}

}  // namespace
