// What each command makes of the terminal's answers, and the arguments it
// refuses without sending anything.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/readers/terminal/arq/group_fixture.h"

using platform::bytes::Bytes;

namespace {

using Groups = TerminalGroups;
using Call = std::function<int(Groups&)>;

// These named calls cover commands that need an output or longer arguments, so several table rows
// can share one. Each run builds its outputs afresh and drops them on return, so no row sees data
// from an earlier one and only the return code is compared. Here a success code with no key byte
// gives -5, the same result as an unlisted code.
const Call kGetKey = [](Groups& g) {
  std::uint8_t key = 0;
  return g.key.getKey(&key, 5000);
};
// The answer opens with a count byte. "00" is a valid empty string and gives 0, while "0331"
// promises three characters but carries one, so it gives -6, the same as an unknown code.
const Call kGetAsciiStr = [](Groups& g) {
  std::optional<Bytes> text;
  return g.key.getAsciiStrNWriteAtX(0, 0, 1, 8, 1, 0, 5000, text);
};
// The amount must be exactly six bytes: "000000001234" succeeds and the five bytes of "0000000012"
// give -6. Escape keeps its own result, -5.
const Call kGetTransAmount = [](Groups& g) {
  std::optional<Bytes> amount;
  return g.key.getTransAmountAtX(0, 0, 5000, amount);
};
// A seven-byte block under a success code and the unlisted code 0x0603 both give -3, so a caller
// can't tell a malformed answer from a refusal here.
const Call kPinInput = [](Groups& g) {
  PinInput_II pin;
  std::optional<Bytes> block;
  return g.input.pinInput(&pin, block);
};
// Codes of the 0x83 class become -(3000 + low byte) for this command, so 0x8305 gives -3005. With
// code 0, an eight-byte block gives 0, not its length.
const Call kCommPinInput = [](Groups& g) {
  PinInput_II pin;
  std::optional<Bytes> block;
  return g.input.commPinInput(1, &pin, std::nullopt, block);
};
// The 16-byte key comes without a check value, which is accepted, so the request goes out and the
// result depends on the terminal's code alone. The last two arguments belong together: the refusal
// test below passes a mode with a value of the wrong length.
const Call kMainKey = [](Groups& g) {
  return g.keyRel.importMainKeyGroupFid(0, 0, Bytes(16, 1), std::nullopt, std::nullopt);
};
// Work keys number their failures differently from main keys: 0x0A03 is -5 here but -6 for a main
// key. A mapping shared between the two imports would break one of these rows.
const Call kWorkKey = [](Groups& g) {
  return g.keyRel.importWorkKeyGroupFid(0, 0, 1, Bytes(8, 1), std::nullopt, std::nullopt);
};
// A 16-byte key with a 10-byte KSN and neither check value is the smallest valid form used here.
// The DUKPT rows of the refusal test each spoil one part of this argument list.
const Call kDukpt = [](Groups& g) {
  return g.keyRel.importDukptKeyGroup(0, Bytes(16, 1), std::nullopt, std::nullopt, Bytes(10, 2), std::nullopt,
                                      std::nullopt);
};
// The answer must be a single status byte, so the two bytes of "0101" give -5 even though the code
// is 0. A missing group, 0x0A02, gives -4 and leaves the caller's byte alone, as the output test
// checks.
const Call kKeyStatus = [](Groups& g) {
  std::uint8_t status = 0;
  return g.keyRel.getKeyGroupStatusFid(0, 0, &status);
};
// One byte is too short an answer for the current group and gives -3 despite the success code.
const Call kCurrentGroup = [](Groups& g) {
  std::optional<Bytes> group;
  return g.keyRel.getCurKeyGroup(group);
};
// The answer is a length byte followed by the KSN, and the length is binary: 0A stands for ten
// bytes. The result is that length, so success is 10 rather than 0, and a success code with no
// data at all gives -1.
const Call kCurrentKsn = [](Groups& g) {
  std::optional<Bytes> ksn;
  return g.keyRel.getCurrKsn(ksn);
};
// The status needs more than seven bytes; seven give -4. Code 0x5003 also ends up as -4 here,
// whereas FileRead turns the same code into -5003.
const Call kSecurity = [](Groups& g) {
  std::optional<Bytes> status;
  return g.security.getStatus(status);
};
// The request is for 100 bytes, which sets the limit for the answer. Its two-byte count is decimal
// digits packed two to a byte, so "0101" means 101, one more than asked, and gives -4 although all
// 101 bytes are present.
const Call kRead = [](Groups& g) {
  std::optional<Bytes> bytes;
  return g.file.FileRead(1, bytes, 100);
};
// The read's own codes 0x0301 to 0x0307 run in step with results -3 to -9, while 0x8302 goes
// through the 0x83 class to -3002. Success without card data is -1, kept apart from all of these.
const Call kMagcRead = [](Groups& g) {
  MagcCard card;
  return g.magc.magcRead(&card);
};
// Exactly five status bytes are expected; four give -3. The 0x8301 row carries a complete
// five-byte payload and still fails, which shows that the code is checked before the data. It
// gives -3, not -3001, as this command has no 0x83 class of its own.
const Call kIccPresent = [](Groups& g) {
  std::optional<Bytes> status;
  return g.icc.iccPresent(status);
};
// Ten bytes of message fit in one chunk, so the answer must count chunk 0001 and then bring a
// 20-byte digest. A wrong chunk number gives -3 and a 19-byte digest gives -5, so the two failures
// stay distinct.
const Call kSha1 = [](Groups& g) {
  std::optional<Bytes> digest;
  return g.encryption.sha1(Bytes(10, 1), digest);
};
// The digest length has to match the algorithm: 20 bytes would do for SHA-1, but SHA-256 needs 32,
// so the answer gives -5.
const Call kSha256 = [](Groups& g) {
  std::optional<Bytes> digest;
  return g.encryption.sha256(Bytes(10, 1), digest);
};
// Success returns the number of output bytes, 8 for one block, so callers must test for a negative
// result and not for a nonzero one.
const Call kDes = [](Groups& g) {
  std::optional<Bytes> out;
  return g.encryption.desOperationMode(0, Bytes(8, 1), Bytes(8, 2), out);
};
// The failures are numbered in another order than for single DES: 0x0603 is -3 and 0x0601 is -5
// here, while DES has them the other way round. The two mappings can't be merged.
const Call kTripleDes = [](Groups& g) {
  std::optional<Bytes> out;
  return g.encryption.des3OperationMode(0, Bytes(16, 1), Bytes(8, 2), out);
};
// The 0x8305 row carries a full eight-byte MAC and still gives -3005, so the code decides before
// the payload is looked at. With code 0 the MAC must be exactly eight bytes, and success is 0, not
// the length.
const Call kMac = [](Groups& g) {
  std::optional<Bytes> mac;
  return g.encryption.macCalculateIndex(1, Bytes(8, 1), std::nullopt, mac);
};
// The block must be eight bytes; nine are refused with -3, so surplus bytes are an error and are
// not cut off.
const Call kPinBlock = [](Groups& g) {
  std::optional<Bytes> block;
  return g.encryption.pinCipherTextIndex(1, "1234", std::nullopt, block);
};
// The low byte of a 0x83 code is taken as hexadecimal: 0x8310 gives -(3000 + 16), which is -3016
// and not -3010. Success returns the output length.
const Call kTrackEncrypt = [](Groups& g) {
  std::optional<Bytes> out;
  return g.encryption.trackEncryptIndex(1, Bytes(8, 1), std::nullopt, out);
};
// Success needs exactly eight bytes. The 16-byte answer is well formed hex but too long, so it
// gives -3.
const Call kCommMac = [](Groups& g) {
  std::optional<Bytes> mac;
  return g.encryption.commMac(1, Bytes(8, 1), std::nullopt, mac);
};
// The payload of 48 hex digits is 24 bytes, and that length is the result. It is longer than the
// eight bytes sent, so the output size comes from the answer and not from the input.
const Call kCommDataEncrypt = [](Groups& g) {
  std::optional<Bytes> out;
  return g.encryption.commDataEncrypt(1, Bytes(8, 1), std::nullopt, out);
};
// Only track 2 is given; track 3 and the last argument may be absent. Track 2 itself may not be,
// as the refusal test shows with an empty and a missing one.
const Call kCommTrackEncrypt = [](Groups& g) {
  std::optional<Bytes> out;
  return g.encryption.commTrackEncrypt(1, "6222", std::nullopt, std::nullopt, out);
};
// The answer holds fixed fields, then a two-byte decimal length and that much data. "0000" ends a
// valid answer without data, "0004" followed by two bytes is cut short, and "0600" with all its
// 600 bytes present is still refused, so there is an upper limit as well. Both failures give -3.
const Call kStartEmv = [](Groups& g) {
  EmvParam param;
  EmvReturn result;
  return g.emvLib.startEmv(&param, &result);
};
// The answer is a two-byte length and then the TLV bytes. "00045F340101" gives 4, "0000" is a
// valid empty result of 0, and "00045F34" gives -4 because only two of the four bytes arrived.
const Call kGetEmvData = [](Groups& g) {
  const int tags[] = {0x5F34};
  std::optional<Bytes> tlv;
  return g.emvLib.getEmvData(1, tags, tlv, 1000);
};

// Each row forces one answer and checks the command's return value. What lands in the outputs is
// left to the next test.
TEST_F(TerminalGroupTest, AnswersMapToEachCommandsResults) {
  // The code and payload together form the forced answer; the result is what the command must
  // return for it. The name serves only to identify a failing row.
  struct Case {
    const char* name;
    Call call;
    std::uint16_t code;
    std::string payload;  // hex
    int result;
  };
  // Results are specific to a command, so a row can't be derived from its neighbours: 0x0A05 is -4
  // for setCurKeyGroup, -2 for keyInjection and -3 for crlInjection. Where a command returns a
  // number from the payload, it is read as packed decimal: "00000123" gives 123 and "00001234"
  // gives 1234. Rows with code 0 and a negative result are malformed payloads.
  const Case cases[] = {
      // display: any other code is -2, but the idle screen takes any answer
      {"lcdClear refused", [](Groups& g) { return g.lcd.lcdClear(); }, 0x0101, "", -2},
      {"lcdString refused", [](Groups& g) { return g.lcd.lcdString(0, 0, ""); }, 0x0102, "", -2},
      {"lcdString", [](Groups& g) { return g.lcd.lcdString(0, 0, ""); }, 0x0000, "", 0},
      {"lcdShowDesk refused", [](Groups& g) { return g.lcd.lcdShowDesk(); }, 0x0101, "", 0},
      // keys
      {"getKey failed", kGetKey, 0x0201, "", -3},
      {"getKey timed out", kGetKey, 0x0202, "", -4},
      {"getKey without a key byte", kGetKey, 0x0000, "", -5},
      {"getKey other code", kGetKey, 0x0203, "", -5},
      {"getAsciiStr escape", kGetAsciiStr, 0x0203, "", -5},
      {"getAsciiStr count 0", kGetAsciiStr, 0x0000, "00", 0},
      {"getAsciiStr short answer", kGetAsciiStr, 0x0000, "0331", -6},
      {"getAsciiStr other code", kGetAsciiStr, 0x0204, "", -6},
      {"getTransAmount 5 bytes", kGetTransAmount, 0x0000, "0000000012", -6},
      {"getTransAmount escape", kGetTransAmount, 0x0203, "", -5},
      {"getTransAmount", kGetTransAmount, 0x0000, "000000001234", 0},
      // PIN entry
      {"PIN 0x8305", kCommPinInput, 0x8305, "", -3005},
      {"PIN block", kCommPinInput, 0x0000, "0102030405060708", 0},
      {"PIN block too short", kPinInput, 0x0000, "01020304050607", -3},
      {"PIN other code", kPinInput, 0x0603, "", -3},
      // miscellaneous
      {"echo refused still answers", [](Groups& g) { return g.misc.echoWithOutPermissionTimeout(3000); }, 0x0B09,
       "", 0},
      {"setDate refused", [](Groups& g) { return g.misc.setDate("20241301000000"); }, 0x0B01, "", -3},
      {"setDate other code", [](Groups& g) { return g.misc.setDate("20240101000000"); }, 0x0B02, "", -4},
      {"buzzer other code", [](Groups& g) { return g.misc.buzzerCtlRepeat(1, 1, 1); }, 0x0B05, "", -3},
      {"getRnd wrong count",
       [](Groups& g) {
         std::optional<Bytes> r;
         // Four bytes are asked for and three come back. A short answer is an error, not a partial
         // success.
         return g.misc.getRnd(r, 4);
       },
       0x0000, "010203", -3},
      {"readNvSram refused",
       [](Groups& g) {
         std::optional<Bytes> r;
         // The refusal code 0x0B02 is -3 here, while setDate has no special result for it and
         // gives -4.
         return g.misc.readNvSramOffset(0, 4, r);
       },
       0x0B02, "", -3},
      {"readNvSram beyond its payload",
       [](Groups& g) {
         std::optional<Bytes> r;
         // The count says four bytes but only three follow. This gives -4, so it can be told from
         // the refusal above.
         return g.misc.readNvSramOffset(0, 4, r);
       },
       0x0000, "0004010203", -4},
      {"writeNvSram refused", [](Groups& g) { return g.misc.writeNvSramOffset(0, 1, {1}); }, 0x0B03, "", -3},
      {"writeNvSram count", [](Groups& g) { return g.misc.writeNvSramOffset(0, 1, {1}); }, 0x0000, "0001", 1},
      {"getSystemInfo refused",
       [](Groups& g) {
         std::optional<Bytes> r;
         // Index 5 lies within the accepted range, as 0 and 7 are turned down locally in the
         // refusal test. The request therefore reaches the terminal, and -3 comes from its answer.
         return g.misc.getSystemInfoIndex(5, r);
       },
       0x0B04, "", -3},
      {"getSystemInfo longer than the destination",
       [](Groups& g) {
         std::optional<Bytes> r;
         // The length byte FF is 255, and 510 hex digits supply exactly 255 bytes, so the answer
         // agrees with itself. It fails with -4 purely because of its size.
         return g.misc.getSystemInfoIndex(5, r);
       },
       0x0000, "FF" + std::string(510, '1'), -4},
      {"setSystemInfo refused", [](Groups& g) { return g.misc.setSystemInfoKey(9, 1); }, 0x0B04, "", -3},
      {"enterCmdMode refused", [](Groups& g) { return g.misc.enterCmdMode(); }, 0x0B0A, "", -2},
      {"getRdpVer without payload",
       [](Groups& g) {
         std::optional<Bytes> v;
         // A success code without a version is a failure, with the same -2 that other commands use
         // for bad arguments.
         return g.misc.getRdpVer(v);
       },
       0x0000, "", -2},
      // key store: the same code means different things per command
      {"clearSpeKeyGroup 0x0A01", [](Groups& g) { return g.keyRel.clearSpeKeyGroupFid(0, 0); }, 0x0A01, "", -2},
      {"clearSpeKeyGroup 0x0A02", [](Groups& g) { return g.keyRel.clearSpeKeyGroupFid(0, 0); }, 0x0A02, "", -3},
      {"clearAllKeyGroups 0x8301", [](Groups& g) { return g.keyRel.clearAllKeyGroups(); }, 0x8301, "", -2},
      {"main key 0x0A01", kMainKey, 0x0A01, "", -3},
      {"main key 0x0A03", kMainKey, 0x0A03, "", -6},
      {"main key 0x0A04", kMainKey, 0x0A04, "", -5},
      {"main key 0x8307", kMainKey, 0x8307, "", -3007},
      {"work key 0x0A03", kWorkKey, 0x0A03, "", -5},
      {"work key 0x0A06", kWorkKey, 0x0A06, "", -7},
      {"DUKPT 0x0A04", kDukpt, 0x0A04, "", -6},
      {"setCurKeyGroup 0x0A05", [](Groups& g) { return g.keyRel.setCurKeyGroupFid(0, 0); }, 0x0A05, "", -4},
      {"getCurKeyGroup 1 byte", kCurrentGroup, 0x0000, "01", -3},
      {"getKeyGroupStatus 2 bytes", kKeyStatus, 0x0000, "0101", -5},
      {"getKeyGroupStatus 0x0A02", kKeyStatus, 0x0A02, "", -4},
      {"getCurrKsn", kCurrentKsn, 0x0000, "0A" "FFFF9876543210E00001", 10},
      {"getCurrKsn without data", kCurrentKsn, 0x0000, "", -1},
      {"getCurrKsn 0x0A05", kCurrentKsn, 0x0A05, "", -3},
      {"keyInjection", [](Groups& g) { return g.keyRel.keyInjection(); }, 0x0000, "00000123", 123},
      {"keyInjection 0x0A05", [](Groups& g) { return g.keyRel.keyInjection(); }, 0x0A05, "", -2},
      {"keyInjection short count", [](Groups& g) { return g.keyRel.keyInjection(); }, 0x0000, "0001", -3},
      {"crlInjection 0x0A06", [](Groups& g) { return g.keyRel.crlInjection(); }, 0x0A06, "", -2},
      {"crlInjection 0x0A05", [](Groups& g) { return g.keyRel.crlInjection(); }, 0x0A05, "", -3},
      // security status and files
      {"getStatus 0x5003", kSecurity, 0x5003, "", -4},
      {"getStatus 0x0701", kSecurity, 0x0701, "", -3},
      {"getStatus 7 bytes", kSecurity, 0x0000, "01020304050607", -4},
      {"FileRead 0x5003", kRead, 0x5003, "", -5003},
      {"FileOpen", [](Groups& g) { return g.file.FileOpen("a", 1); }, 0x0000, "00000007", 7},
      {"FileOpen 3 bytes", [](Groups& g) { return g.file.FileOpen("a", 1); }, 0x0000, "000007", -4},
      {"FileOpen 0x0801", [](Groups& g) { return g.file.FileOpen("a", 1); }, 0x0801, "", -3},
      {"FileGetFileSize 0x0806", [](Groups& g) { return g.file.FileGetFileSize("a"); }, 0x0806, "", -3},
      {"FileUnlink 0x0806", [](Groups& g) { return g.file.FileUnlink("a"); }, 0x0806, "", -3},
      {"FileClose 0x0806", [](Groups& g) { return g.file.FileClose(1); }, 0x0806, "", -4},
      {"FileClose 0x0802", [](Groups& g) { return g.file.FileClose(1); }, 0x0802, "", -3},
      {"FileRead count 0", kRead, 0x0000, "0000", 0},
      {"FileRead more than asked", kRead, 0x0000, "0101" + std::string(202, '1'), -4},
      {"FileRead without count", kRead, 0x0000, "", -4},
      {"FileWrite 0x0804", [](Groups& g) { return g.file.FileWrite(1, {1}, 1); }, 0x0804, "", -3},
      {"FileLseek 0x0805", [](Groups& g) { return g.file.FileLseek(1, 0, 0); }, 0x0805, "", -3},
      {"FileLseek", [](Groups& g) { return g.file.FileLseek(1, 0, 2); }, 0x0000, "00001234", 1234},
      // magnetic stripe: the 0x83 class first, then the read's own codes
      {"magcRead 0x0301", kMagcRead, 0x0301, "", -3},
      {"magcRead 0x0302", kMagcRead, 0x0302, "", -4},
      {"magcRead 0x0303", kMagcRead, 0x0303, "", -5},
      {"magcRead 0x0304", kMagcRead, 0x0304, "", -6},
      {"magcRead 0x0305", kMagcRead, 0x0305, "", -7},
      {"magcRead 0x0306", kMagcRead, 0x0306, "", -8},
      {"magcRead 0x0307", kMagcRead, 0x0307, "", -9},
      {"magcRead 0x8302", kMagcRead, 0x8302, "", -3002},
      {"magcRead without data", kMagcRead, 0x0000, "", -1},
      // chip slot
      {"iccPresent 4 bytes", kIccPresent, 0x0000, "01000000", -3},
      {"iccPresent 0x8301", kIccPresent, 0x8301, "0100000000", -3},
      {"iccPresent", kIccPresent, 0x0000, "0100000000", 0},
      // digests
      {"sha1 refused", kSha1, 0x0601, "", -4},
      {"sha1 counting chunk 2", kSha1, 0x0000, "0002" + std::string(40, 'A'), -3},
      {"sha1 without its digest", kSha1, 0x0000, "0001" + std::string(38, 'A'), -5},
      {"sha256 with a SHA-1 digest", kSha256, 0x0000, "0001" + std::string(40, 'A'), -5},
      {"sha1", kSha1, 0x0000, "0001" + std::string(40, 'A'), 0},
      // DES and triple DES
      {"DES 0x0601", kDes, 0x0601, "", -3},
      {"DES 0x0602", kDes, 0x0602, "", -4},
      {"DES 0x0603", kDes, 0x0603, "", -5},
      {"DES", kDes, 0x0000, "0102030405060708", 8},
      {"triple DES 0x0603", kTripleDes, 0x0603, "", -3},
      {"triple DES 0x0604", kTripleDes, 0x0604, "", -4},
      {"triple DES 0x0601", kTripleDes, 0x0601, "", -5},
      {"triple DES", kTripleDes, 0x0000, "0102030405060708", 8},
      // under a terminal key: the 0x83 class before anything else
      {"MAC 0x8305", kMac, 0x8305, "0102030405060708", -3005},
      {"MAC 0x0605", kMac, 0x0605, "", -3},
      {"MAC of 7 bytes", kMac, 0x0000, "01020304050607", -3},
      {"MAC", kMac, 0x0000, "0102030405060708", 0},
      {"PIN block 0x8301", kPinBlock, 0x8301, "", -3001},
      {"PIN block of 9 bytes", kPinBlock, 0x0000, "010203040506070809", -3},
      {"trackEncrypt 0x8310", kTrackEncrypt, 0x8310, "", -3016},
      {"trackEncrypt 0x0605", kTrackEncrypt, 0x0605, "", -3},
      {"trackEncrypt", kTrackEncrypt, 0x0000, "0102030405060708", 8},
      {"commMac of 16 bytes", kCommMac, 0x0000, "30313233343536373839414243444546", -3},
      {"commMac 0x0001", kCommMac, 0x0001, "", -3},
      {"commMac", kCommMac, 0x0000, "3031323334353637", 0},
      {"commDataEncrypt 0x8302", kCommDataEncrypt, 0x8302, "", -3002},
      {"commDataEncrypt", kCommDataEncrypt, 0x0000, std::string(48, '3'), 24},
      {"commTrackEncrypt 0x0001", kCommTrackEncrypt, 0x0001, "", -3},
      {"commTrackEncrypt", kCommTrackEncrypt, 0x0000, "0102030405060708", 8},
      // EMV kernel
      {"startEmv 0x0001", kStartEmv, 0x0001, "", -3},
      {"startEmv", kStartEmv, 0x0000, "00010003" "00010000" "000000" "00" "0000", 0},
      {"startEmv of 600 data bytes", kStartEmv, 0x0000, "00010003" "00010000" "000000" "00" "0600" + std::string(1200, '1'), -3},
      {"startEmv with data cut short", kStartEmv, 0x0000, "00010003" "00010000" "000000" "00" "0004" "0102", -3},
      {"stopEmv 0x0001", [](Groups& g) { return g.emvLib.stopEmv(0, 0); }, 0x0001, "", -3},
      {"getEmvData 0x0001", kGetEmvData, 0x0001, "", -4},
      {"getEmvData without a length", kGetEmvData, 0x0000, "00", -4},
      {"getEmvData with fewer bytes than its length", kGetEmvData, 0x0000, "00045F34", -4},
      {"getEmvData of nothing", kGetEmvData, 0x0000, "0000", 0},
      {"getEmvData", kGetEmvData, 0x0000, "00045F340101", 4},
      {"emvInit 0x0001", [](Groups& g) { return g.emvCommon.emvInit(0); }, 0x0001, "", -4},
      {"emvInit", [](Groups& g) { return g.emvCommon.emvInit(0); }, 0x0000, "", 0},
      {"emvConfigSet 0x0001", [](Groups& g) { return g.emvFile.emvConfigSet(EmvConfig()); }, 0x0001, "", -5},
      {"emvAidUpdate 0x0001", [](Groups& g) { return g.emvFile.emvAidUpdate(Bytes(75, 1)); }, 0x0001, "", -7},
      {"emvCapkUpdate 0x0001", [](Groups& g) { return g.emvFile.emvCapkUpdate(Bytes(190, 1)); }, 0x0001, "", -6},
  };
  for (const Case& c : cases) {
    // Without the row's name a failure would point only at the shared EXPECT_EQ line, not at the
    // command and answer that caused it.
    SCOPED_TRACE(c.name);
    // The answer has to be set before the call, and anew for each row, because it applies to the
    // next response only.
    terminal->forceNextResponse(c.code, hexBytes(c.payload));
    EXPECT_EQ(run([&] { return c.call(groups); }), c.result);
  }
}

// Outputs are checked for three outcomes: filled on success, left without a value when the
// terminal reports zero bytes, and untouched on an error.
TEST_F(TerminalGroupTest, OutputsAreReturnedOnlyOnSuccess) {
  std::optional<Bytes> ksn;
  terminal->forceNextResponse(0, hexBytes("0A FFFF9876543210E00001"));
  EXPECT_EQ(run([&] { return groups.keyRel.getCurrKsn(ksn); }), 10);
  // The length byte 0A is stripped, so the output holds just the ten KSN bytes that the result
  // counts.
  EXPECT_EQ(ksn, hexBytes("FFFF9876543210E00001"));

  std::optional<Bytes> read;
  terminal->forceNextResponse(0, hexBytes("0000"));
  EXPECT_EQ(run([&] { return groups.file.FileRead(1, read, 100); }), 0);
  // Zero bytes read is a success, yet the output has no value, not an empty buffer. Callers must
  // check for a value before using it, even when the result isn't negative.
  EXPECT_EQ(read, std::nullopt);
  // The count "0100" is decimal 100, matching the 200 hex digits after it. Read as binary it would
  // be 256, more than was asked for, and the call would fail.
  terminal->forceNextResponse(0, hexBytes("0100" + std::string(200, '6')));
  EXPECT_EQ(run([&] { return groups.file.FileRead(1, read, 100); }), 100);
  EXPECT_EQ(read, Bytes(100, 0x66));

  std::optional<Bytes> text;
  terminal->forceNextResponse(0, hexBytes("00"));
  EXPECT_EQ(run([&] { return groups.key.getAsciiStrNWriteAtX(0, 0, 0, 8, 1, 0, 5000, text); }), 0);
  // An empty string follows the same rule as an empty read: result 0 and no value.
  EXPECT_EQ(text, std::nullopt);

  // The starting value is an arbitrary marker that differs from zero, so both a stray write and a
  // reset to zero on failure would show up below.
  std::uint8_t status = 0x77;
  terminal->forceNextResponse(0x0A02);
  EXPECT_EQ(run([&] { return groups.keyRel.getKeyGroupStatusFid(0, 0, &status); }), -4);
  EXPECT_EQ(status, 0x77);
}

// Most rows are a valid call with one argument spoiled, so the refusal can be traced to that
// argument. Several sit right at a limit, such as a random count of 256 or a date of 13 or 15
// characters where 14 is right.
TEST_F(TerminalGroupTest, BadArgumentsAreRefusedWithoutSending) {
  // No result is stored, since each refusal must give the same -2.
  struct Case {
    const char* name;
    Call call;
  };
  // The 14 bytes of the Chinese file name count two bytes for each of its four Chinese characters
  // plus six for ".txt12"; as UTF-8 it would be 18. The limit thus applies to the converted name,
  // and text that isn't valid UTF-8 is refused too.
  const Case cases[] = {
      {"led 0", [](Groups& g) { return g.misc.ledId(0, 1); }},
      {"led 5", [](Groups& g) { return g.misc.ledId(5, 1); }},
      {"date of 13", [](Groups& g) { return g.misc.setDate("2024050610150"); }},
      {"date of 15", [](Groups& g) { return g.misc.setDateWithOutPermission("202405061015001"); }},
      {"buzzer repeat 0", [](Groups& g) { return g.misc.buzzerCtlRepeat(0, 100, 100); }},
      {"buzzer negative time", [](Groups& g) { return g.misc.buzzerCtlRepeat(1, -1, 100); }},
      {"getRnd 0", [](Groups& g) { std::optional<Bytes> r; return g.misc.getRnd(r, 0); }},
      {"getRnd 256", [](Groups& g) { std::optional<Bytes> r; return g.misc.getRnd(r, 256); }},
      {"getSystemInfo 0", [](Groups& g) { std::optional<Bytes> r; return g.misc.getSystemInfoIndex(0, r); }},
      {"getSystemInfo 7", [](Groups& g) { std::optional<Bytes> r; return g.misc.getSystemInfoIndex(7, r); }},
      {"setSystemInfo key 0", [](Groups& g) { return g.misc.setSystemInfoKey(0, 1); }},
      {"readNvSram over its buffer",
       [](Groups& g) { std::optional<Bytes> r; return g.misc.readNvSramOffset(0, 2049, r); }},
      {"writeNvSram over its data", [](Groups& g) { return g.misc.writeNvSramOffset(0, 4, {1, 2, 3}); }},
      {"getKey without buffer", [](Groups& g) { return g.key.getKey(nullptr, 5000); }},
      {"PIN without parameters", [](Groups& g) { std::optional<Bytes> b; return g.input.pinInput(nullptr, b); }},
      {"main key of 24 bytes",
       [](Groups& g) { return g.keyRel.importMainKeyGroupFid(0, 0, Bytes(24, 1), std::nullopt, std::nullopt); }},
      {"main key without key", [](Groups& g) { return g.keyRel.importMainKeyGroupFid(0, 0, std::nullopt, std::nullopt, std::nullopt); }},
      {"main key check value of 3",
       [](Groups& g) { return g.keyRel.importMainKeyGroupFid(0, 0, Bytes(8, 1), Bytes{1}, Bytes(3, 1)); }},
      {"work key check value missing",
       [](Groups& g) { return g.keyRel.importWorkKeyGroupFid(0, 0, 1, Bytes(8, 1), Bytes{1}, std::nullopt); }},
      {"DUKPT key of 8",
       [](Groups& g) {
         // Eight bytes is a valid length for a main key but not for a DUKPT key; the KSN is valid,
         // so the key alone causes the refusal.
         return g.keyRel.importDukptKeyGroup(0, Bytes(8, 1), std::nullopt, std::nullopt, Bytes(10, 2),
                                             std::nullopt, std::nullopt);
       }},
      {"DUKPT check value of 3",
       [](Groups& g) {
         // Key and KSN are valid here. The check value is present but has three bytes, a length
         // also refused for main keys.
         return g.keyRel.importDukptKeyGroup(0, Bytes(16, 1), Bytes{7}, Bytes(3, 1), Bytes(10, 2), std::nullopt,
                                             std::nullopt);
       }},
      {"DUKPT KSN check value missing",
       [](Groups& g) {
         // The KSN has a check mode but no check value. Leaving out both is fine, as kDukpt does;
         // giving only the mode is not.
         return g.keyRel.importDukptKeyGroup(0, Bytes(16, 1), std::nullopt, std::nullopt, Bytes(10, 2), Bytes{1},
                                             std::nullopt);
       }},
      {"DUKPT without KSN",
       [](Groups& g) {
         // Unlike the check values, the KSN is not optional.
         return g.keyRel.importDukptKeyGroup(0, Bytes(16, 1), std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt);
       }},
      {"DUKPT KSN of 256",
       [](Groups& g) {
         // 256 is the first length that no longer fits in one byte.
         return g.keyRel.importDukptKeyGroup(0, Bytes(16, 1), std::nullopt, std::nullopt, Bytes(256, 2),
                                             std::nullopt, std::nullopt);
       }},
      {"getKeyGroupStatus without byte", [](Groups& g) { return g.keyRel.getKeyGroupStatusFid(0, 0, nullptr); }},
      {"file name of 14 bytes", [](Groups& g) { return g.file.FileOpen("消费记录.txt12", 0); }},
      {"empty file name", [](Groups& g) { return g.file.FileUnlink(""); }},
      {"file name not UTF-8", [](Groups& g) { return g.file.FileGetFileSize("\xC3"); }},
      {"FileRead of 1,010", [](Groups& g) { std::optional<Bytes> r; return g.file.FileRead(1, r, 1010); }},
      {"FileRead of a negative handle", [](Groups& g) { std::optional<Bytes> r; return g.file.FileRead(-1, r, 1); }},
      {"FileWrite of 1,019", [](Groups& g) { return g.file.FileWrite(1, Bytes(1019, 1), 1019); }},
      {"FileWrite beyond its data", [](Groups& g) { return g.file.FileWrite(1, Bytes(3, 1), 4); }},
      {"FileLseek to a negative offset", [](Groups& g) { return g.file.FileLseek(1, -1, 0); }},
      {"FileClose of a negative handle", [](Groups& g) { return g.file.FileClose(-1); }},
      {"dialog text not UTF-8",
       [](Groups& g) {
         MposDialogContent dialog;
         // The byte FF can't occur anywhere in UTF-8. The refusal is expected from lcdShowDialog,
         // when the whole dialog is handed over.
         dialog.setLine3(0, "\xFF");
         return g.lcd.lcdShowDialog(dialog);
       }},
      {"magcRead without record", [](Groups& g) { return g.magc.magcRead(nullptr); }},
      {"sha1 without message", [](Groups& g) { std::optional<Bytes> d; return g.encryption.sha1(std::nullopt, d); }},
      {"DES key of 7", [](Groups& g) { std::optional<Bytes> r; return g.encryption.desOperationMode(0, Bytes(7, 1), Bytes(8, 0), r); }},
      {"DES without key", [](Groups& g) { std::optional<Bytes> r; return g.encryption.desOperationMode(0, std::nullopt, Bytes(8, 0), r); }},
      {"DES data of 12", [](Groups& g) { std::optional<Bytes> r; return g.encryption.desOperationMode(0, Bytes(8, 1), Bytes(12, 0), r); }},
      {"triple DES key of 8", [](Groups& g) { std::optional<Bytes> r; return g.encryption.des3OperationMode(0, Bytes(8, 1), Bytes(8, 0), r); }},
      {"triple DES key of 32", [](Groups& g) { std::optional<Bytes> r; return g.encryption.des3OperationMode(0, Bytes(32, 1), Bytes(8, 0), r); }},
      {"triple DES without data", [](Groups& g) { std::optional<Bytes> r; return g.encryption.des3OperationMode(0, Bytes(16, 1), std::nullopt, r); }},
      {"PIN of 3", [](Groups& g) { std::optional<Bytes> r; return g.encryption.pinCipherTextIndex(1, "123", std::nullopt, r); }},
      {"PIN of 13", [](Groups& g) { std::optional<Bytes> r; return g.encryption.pinCipherTextIndex(1, "1234567890123", std::nullopt, r); }},
      {"PIN missing", [](Groups& g) { std::optional<Bytes> r; return g.encryption.pinCipherTextIndex(1, std::nullopt, "6222", r); }},
      {"MAC without data", [](Groups& g) { std::optional<Bytes> r; return g.encryption.macCalculateIndex(1, std::nullopt, std::nullopt, r); }},
      {"commMac without data", [](Groups& g) { std::optional<Bytes> r; return g.encryption.commMac(1, std::nullopt, std::nullopt, r); }},
      {"commDataEncrypt without data", [](Groups& g) { std::optional<Bytes> r; return g.encryption.commDataEncrypt(1, std::nullopt, std::nullopt, r); }},
      {"trackEncrypt without input", [](Groups& g) { std::optional<Bytes> r; return g.encryption.trackEncryptIndex(1, std::nullopt, std::nullopt, r); }},
      {"empty track 2", [](Groups& g) { std::optional<Bytes> r; return g.encryption.commTrackEncrypt(1, "", "99", std::nullopt, r); }},
      {"track 2 missing", [](Groups& g) { std::optional<Bytes> r; return g.encryption.commTrackEncrypt(1, std::nullopt, "99", std::nullopt, r); }},
      {"track 2 of 256", [](Groups& g) { std::optional<Bytes> r; return g.encryption.commTrackEncrypt(1, std::string(256, '6'), std::nullopt, std::nullopt, r); }},
      {"track 3 of 256", [](Groups& g) { std::optional<Bytes> r; return g.encryption.commTrackEncrypt(1, "62", std::string(256, '9'), std::nullopt, r); }},
      {"track text not UTF-8", [](Groups& g) { std::optional<Bytes> r; return g.encryption.commTrackEncrypt(1, "\xC3", std::nullopt, std::nullopt, r); }},
      {"startEmv without parameters", [](Groups& g) { EmvReturn r; return g.emvLib.startEmv(nullptr, &r); }},
      {"startEmv without a record to fill", [](Groups& g) { EmvParam p; return g.emvLib.startEmv(&p, nullptr); }},
      {"getEmvData of 256 tags",
       [](Groups& g) {
         // The array really holds 256 tags, so the count passed matches the data and only its size
         // is at fault.
         const std::vector<int> tags(256, 0x5A);
         std::optional<Bytes> tlv;
         return g.emvLib.getEmvData(256, tags.data(), tlv, 1000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No answer is forced here, because a refused call must not get as far as needing one.
    EXPECT_EQ(run([&] { return c.call(groups); }), -2);
  }
  // The -2 above isn't proof by itself, as some commands also return it for a terminal's answer.
  // The empty request list shows that the refusals were made locally, and checking it after the
  // loop covers all the rows at once.
  EXPECT_TRUE(terminal->requests().empty());
  // Nothing was left behind for the next request.
  terminal->forceNextResponse(0);
  EXPECT_EQ(run([&] { return groups.misc.ledId(1, 1); }), 0);
  // The request must hold only the two argument bytes of this call. Anything a refused command had
  // already written to a shared buffer would show up in front of them.
  EXPECT_EQ(lastRequestHex(), "0101");
}

// Oversized requests give -1, the result of a failed exchange, and not the -2 of a bad argument:
// the arguments are acceptable one by one, but the assembled request is too long.
TEST_F(TerminalGroupTest, RequestsOverTheFrameLimitFailAsExchanges) {
  // An image of 1,019 bytes makes 1,025 bytes of request data.
  EXPECT_EQ(run([&] { return groups.lcd.lcdImg(0, 0, 8, 8, Bytes(1019, 1)); }), -1);
  // The limit also holds for text, so it isn't a check peculiar to images.
  EXPECT_EQ(run([&] { return groups.lcd.lcdString(0, 0, std::string(1021, 'a')); }), -1);
  // The length is checked before anything goes out; a partly sent request would leave an entry
  // here.
  EXPECT_TRUE(terminal->requests().empty());
  terminal->forceNextResponse(0);
  // One byte less of image makes 1,018 + 6 = 1,024 bytes, which is the largest request that
  // passes. It also shows that the failed attempts don't block the next exchange.
  EXPECT_EQ(run([&] { return groups.lcd.lcdImg(0, 0, 8, 8, Bytes(1018, 1)); }), 0);
}

}  // namespace
