// The EMV kernel commands against the simulated terminal: its readiness and
// records, a pass and its data elements, and the answers the phone refuses.
#include <gtest/gtest.h>

#include <string>

#include "tests/readers/terminal/arq/group_fixture.h"
#include "tests/readers/terminal/arq/openssl_check.h"

using platform::bytes::Bytes;

namespace {

// A CA key record as a scheme publishes it, its check value computed here.
Bytes caKeyRecord(const Bytes& modulus, bool goodCheck = true) {
  // The check value is SHA-1 over the RID, the key index, the modulus and the exponent in this
  // order. The same RID, index and exponent are written out again in the record below, so a change
  // here must be made there too.
  const Bytes rid = hexBytes("A000000333");
  const Bytes index = {0x08};
  const Bytes exponent = {0x03};
  Bytes hashed = rid;
  for (const Bytes* part : {&index, &modulus, &exponent})
    hashed.insert(hashed.end(), part->begin(), part->end());
  Bytes check = opensslDigest(EVP_sha1(), hashed);
  // Byte 19 is the last of the 20 SHA-1 bytes. Flipping one bit keeps the record well formed, so
  // only the comparison of the check value can refuse it.
  if (!goodCheck) check[19] ^= 1;
  // Length 81 announces one further length byte, written from the modulus size: 144 bytes give 90,
  // 128 give 80. The cast holds sizes up to 255. The 14 after DF03 is the 20 bytes of SHA-1.
  return hexBytes(
      "9F0605"
      "A000000333"
      "9F220108"
      "DF0508"
      "3230333031323331"
      "DF060101"
      "DF070101"
      "DF0281" +
      platform::bytes::hexEncode(Bytes{static_cast<std::uint8_t>(modulus.size())}, true) +
      platform::bytes::hexEncode(modulus, true) +
      "DF040103"
      "DF0314" +
      platform::bytes::hexEncode(check, true));
}

// The elements take 12, 4, 6, 5 and 21 bytes with their tags and lengths; the sums expected from
// getEmvData rest on these sizes.
const char* const kCardElements =
    "5A0A6222021234567890123F"
    "5F340101"
    "5F24032812315F2A020156"
    "57136222021234567890123D28122201234567890F";

// The steps build on each other: emvInit answers -4 until the configuration, an application record
// and a key are all stored, and a refused record does not count towards that.
TEST_F(TerminalGroupTest, TheKernelIsReadyOnceItHoldsGoodRecords) {
  EXPECT_EQ(run([&] { return groups.emvCommon.emvInit(0); }), -4);
  EXPECT_EQ(run([&] { return groups.emvFile.emvConfigSet(EmvConfig()); }), 0);
  // A value longer than the bytes that follow it.
  EXPECT_EQ(
      run([&] { return groups.emvFile.emvAidUpdate(hexBytes("9F0607A0000003330101DF0101")); }), -7);
  // The same kind of record with its last value present: DF01 announces one byte and 00 follows.
  EXPECT_EQ(
      run([&] { return groups.emvFile.emvAidUpdate(hexBytes("9F0608A000000333010101DF010100")); }),
      0);
  EXPECT_EQ(run([&] { return groups.emvCommon.emvInit(0); }), -4);  // no key yet
  const Bytes modulus(144, 0xB5);
  // A wrong check value is refused with -6 and the key is not stored, as the empty key list shows.
  EXPECT_EQ(run([&] { return groups.emvFile.emvCapkUpdate(caKeyRecord(modulus, false)); }), -6);
  EXPECT_TRUE(terminal->emvCaKeys().empty());
  EXPECT_EQ(run([&] { return groups.emvFile.emvCapkUpdate(caKeyRecord(modulus)); }), 0);
  EXPECT_EQ(run([&] { return groups.emvCommon.emvInit(0); }), 0);
  ASSERT_EQ(terminal->emvCaKeys().size(), 1u);
  EXPECT_EQ(terminal->emvCaKeys().begin()->second.modulus, modulus);

  // A record over the frame's 1,024 bytes is never sent.
  const std::size_t sent = terminal->requests().size();
  // The count of requests was taken before these two calls, so the equal count at the end proves
  // that both the oversized record (-1) and the null one (-2) stop on the phone.
  EXPECT_EQ(run([&] { return groups.emvFile.emvCapkUpdate(Bytes(1025, 0x9F)); }), -1);
  ArqEmvFileCpp file(arqInstallGroup(link));
  EXPECT_EQ(run([&] { return file.emvCapkUpdate(nullptr, -1); }), -2);
  EXPECT_EQ(terminal->requests().size(), sent);
}

TEST_F(TerminalGroupTest, APassAnswersItsOutcomeAndTheCardsElements) {
  const Bytes modulus(128, 0xC7);
  // The setup uses ASSERT because a pass without configuration, application or key would make each
  // later check fail for a reason of its own.
  ASSERT_EQ(run([&] { return groups.emvFile.emvConfigSet(EmvConfig()); }), 0);
  ASSERT_EQ(run([&] { return groups.emvFile.emvAidUpdate(hexBytes("9F0608A000000333010101")); }),
            0);
  ASSERT_EQ(run([&] { return groups.emvFile.emvCapkUpdate(caKeyRecord(modulus)); }), 0);
  terminal->insertChipCard({hexBytes(kCardElements), false});
  // The first two numbers come back as getTransRet and getResult; "123456" is the PIN the terminal
  // puts into its block.
  terminal->setEmvOutcome({14, 2, {true, false, true}, "123456", {}});

  const Bytes pinParameter = hexBytes("0A0B0C0D FF 000123");
  EmvParam param;
  ASSERT_EQ(param.setTransType(2), 0);
  // 0.29 * 100 is slightly below 29 in a double, so cutting off the fraction would send 28 fen.
  param.setCash(0.29);
  param.setPinAlgorithm(1);
  ASSERT_EQ(param.setPinParam(pinParameter.data(), 8), 0);
  EmvReturn result;
  EXPECT_EQ(run([&] { return groups.emvLib.startEmv(&param, &result); }), 0);
  EXPECT_EQ(lastTimeOut(), 121000);
  // Two hex digits make a byte: digits 14 to 25 are bytes 7 to 12 of the record, the amount as
  // twelve decimal digits.
  EXPECT_EQ(lastRequestHex().substr(14, 12), "000000000029");
  EXPECT_EQ(result.getTransRet(), 14);
  EXPECT_EQ(result.getResult(), 2);
  ASSERT_EQ(result.isPinExist(), 1);
  // The PIN block of 123456 and the card's number under the parameter's
  // session key.
  const Bytes session = opensslSessionKey(sim::SimZF200::terminalKey(), pinParameter);
  // The PIN half is 06123456FFFFFFFF. The card half is 0000 and the twelve digits before the check
  // digit, 0000123456789012. Their XOR is 06122662A9876FED.
  EXPECT_EQ(opensslTripleDes(session, Bytes(result.getPin(), result.getPin() + 8), false),
            hexBytes("06122662A9876FED"));

  const int tags[] = {0x5A, 0x5F34, 0x9F26, 0x57};
  std::optional<Bytes> tlv;
  // The card holds no 9F26, so that tag is left out without failing the call, and the result is
  // the length of the three elements found.
  EXPECT_EQ(run([&] { return groups.emvLib.getEmvData(4, tags, tlv, 1000); }), 12 + 4 + 21);
  EXPECT_EQ(tlv, hexBytes("5A0A6222021234567890123F"
                          "5F340101"
                          "57136222021234567890123D28122201234567890F"));
  // A negative time-out keeps the one before.
  EXPECT_EQ(run([&] { return groups.emvLib.stopEmv(0, 1); }), 0);
  // A count of 1 takes only the first tag, 5A, for 12 bytes. The time-out kept is the 3000 ms in
  // force after stopEmv, not the 1000 ms of the earlier getEmvData.
  EXPECT_EQ(run([&] { return groups.emvLib.getEmvData(1, tags, tlv, -1); }), 12);
  EXPECT_EQ(lastTimeOut(), 3000);
  terminal->removeChipCard();
  EXPECT_EQ(run([&] { return groups.emvLib.getEmvData(1, tags, tlv, 1000); }), -4);
}

TEST_F(TerminalGroupTest, AStartThatFailsLeavesTheRecordAsItWas) {
  EmvParam param;
  EmvReturn result;
  // Both numbers are sent with 10000 added: 00010003 is return 3 and 00010000 is result 0. This
  // good pass gives the record values that the failures below must not touch.
  terminal->forceNextResponse(0, hexBytes("00010003 00010000 000000 00 0000"));
  ASSERT_EQ(run([&] { return groups.emvLib.startEmv(&param, &result); }), 0);
  ASSERT_EQ(result.getTransRet(), 3);
  // A response code, a data length over 512, one beyond the answer.
  terminal->forceNextResponse(0x0001);
  // The length 0600 is decimal, and all 600 bytes are there as 1200 digits, so only the limit of
  // 512 refuses this answer.
  terminal->forceNextResponse(
      0, hexBytes("00010005 00010001 000000 00 0600" + std::string(1200, '1')));
  terminal->forceNextResponse(0, hexBytes("00010005 00010001 000000 00 0010 0102"));
  // The forced answers wait in a queue and each pass takes one, in the order above. All three end
  // in -3, although the later two carry return 5 and result 1.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run([&] { return groups.emvLib.startEmv(&param, &result); }), -3);
    EXPECT_EQ(result.getTransRet(), 3);
    EXPECT_EQ(result.getResult(), 0);
  }
  // The pass's PIN entry ended without a PIN: ESC, its time-out.
  for (const auto& [code, expected] : {std::pair{0x8301, -3001}, std::pair{0x8302, -3002}}) {
    // These two response codes have results of their own, unlike 0x0001, which ends in the general
    // -3.
    terminal->forceNextResponse(static_cast<std::uint16_t>(code));
    EXPECT_EQ(run([&] { return groups.emvLib.startEmv(&param, &result); }), expected);
    EXPECT_EQ(result.getTransRet(), 3);
  }
}

TEST_F(TerminalGroupTest, DataElementsBeyondTheBufferAreNotCopied) {
  ArqEmvLibCpp lib(arqInstallGroup(link));
  const int tags[] = {0x5F34};
  std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // Six bytes do not fit into four. The call fails as a whole and copies no leading part, so the
  // EE filling stays.
  terminal->forceNextResponse(0, hexBytes("0006 5F3403010203"));
  EXPECT_EQ(run([&] { return lib.getEmvData(1, tags, out, 4, 1000); }), -4);
  EXPECT_EQ(Bytes(std::begin(out), std::end(out)), Bytes(4, 0xEE));
  terminal->forceNextResponse(0, hexBytes("0004 5F340101"));
  // An answer that fills the buffer exactly is accepted.
  EXPECT_EQ(run([&] { return lib.getEmvData(1, tags, out, 4, 1000); }), 4);
  EXPECT_EQ(Bytes(std::begin(out), std::end(out)), hexBytes("5F340101"));
  EXPECT_EQ(run([&] { return lib.getEmvData(1, tags, nullptr, 4, 1000); }), -2);

  // Through the wrapper, no elements are an empty answer.
  std::optional<Bytes> tlv;
  terminal->forceNextResponse(0, hexBytes("0000"));
  EXPECT_EQ(run([&] { return groups.emvLib.getEmvData(1, tags, tlv, 1000); }), 0);
  // The optional holds an empty value here and is not nullopt, so a caller can tell an empty
  // answer from none.
  EXPECT_EQ(tlv, Bytes{});
}

}  // namespace
