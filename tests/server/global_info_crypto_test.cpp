/*
 * Checks the password and card PIN encryption, digests, URL escaping, DES and Base64 that
 * GlobalInfo offers as static functions. The two RSA functions need public keys configured
 * beforehand, one for passwords and one for PINs. One fixture sets both before each test, and
 * another starts without them to test the configuration itself. RSA results arrive as hex text,
 * which the tests decode and open with the private key to inspect the padded block inside.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bytes.h"
#include "server/global_info.h"
#include "tests/server/rsa_test_keys.h"
#include "tests/support/orin_test.h"

namespace {

using platform::bytes::Bytes;
using rsakeys::TestKey;
using rsakeys::testKey;

class GlobalInfoCryptoTest : public OrinTest {
 protected:
  // The two keys differ, so a text encrypted under the wrong one of them does not open to the
  // expected block.
  const TestKey& passwordKey = testKey("password");
  const TestKey& pinKey = testKey("pin");

  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so a refused key shows up here
    // and not as a series of empty cipher texts.
    ASSERT_TRUE(GlobalInfo::setPasswordPublicKey(passwordKey.publicPem));
    ASSERT_TRUE(GlobalInfo::setCardPinPublicKey(pinKey.publicPem));
  }

  // The encryption block under a hex cipher text.
  static Bytes blockUnder(const TestKey& key, const std::string& hex) {
    // ASSERT can't be used in a function that returns a value. Bad hex is therefore reported with
    // EXPECT, and the empty block returned after it fails the caller's comparison.
    const auto cipher = platform::bytes::hexDecode(hex);
    EXPECT_TRUE(cipher.has_value()) << hex;
    if (!cipher) return {};
    return rsakeys::rawDecrypt(key, *cipher).value_or(Bytes{});
  }

  static bool isLowerHex(const std::string& s) {
    // An empty string passes this test too, so callers check the length separately.
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
  }
};

// A login password block: "00000000", the length, the password, date, time
// and the phone number.
const std::string kLoginBlock = "0000000006abc12320240506100000" "13800138000";
// A card PIN block: "FFFFFFFF", the account field, the PIN, date and time.
const std::string kPinBlock = "FFFFFFFF6222021234567890123456" "20240506100000";

TEST_F(GlobalInfoCryptoTest, BlocksEncryptToPkcs1Type2UnderTheirKeys) {
  struct Case {
    std::string block;
    std::size_t padding;
  };
  // The padding is 125 less the block length. The login block has 30 + 11 = 41 bytes and leaves
  // 84, and the longest block of 117 leaves the minimum of 8.
  const Case cases[] = {
      {kLoginBlock, 125 - kLoginBlock.size()},
      {"", 125},
      {std::string(117, '7'), 8},
  };
  for (const Case& c : cases) {
    const std::string password = GlobalInfo::EnCodeRegistPassword(c.block);
    const std::string pin = GlobalInfo::EnCodeCardPassword(c.block);
    // Pairs each cipher text with the key that must open it, so a mix-up between the two
    // functions' keys fails here.
    for (const auto& [cipher, key] : {std::pair{password, &passwordKey}, std::pair{pin, &pinKey}}) {
      // 128 cipher bytes at two hex digits each. Any leading zero bytes have to be kept for the
      // length to hold.
      EXPECT_EQ(cipher.size(), 256u);
      EXPECT_TRUE(isLowerHex(cipher)) << cipher;
      EXPECT_EQ(rsakeys::checkEncryptionBlock(blockUnder(*key, cipher),
                                                      platform::bytes::view(c.block), c.padding),
                "")
          << c.block.size() << " bytes";
    }
  }
  EXPECT_EQ(rsakeys::checkEncryptionBlock(
                blockUnder(pinKey, GlobalInfo::EnCodeCardPassword(kPinBlock)),
                platform::bytes::view(kPinBlock), 125 - kPinBlock.size()),
            "");
}

// The padding comes from a freshly seeded generator on every call: the same
// block never gives the same text twice, so a PIN cannot be found by
// encrypting guesses and comparing.
TEST_F(GlobalInfoCryptoTest, SameBlockTwiceGivesDifferentTexts) {
  // Both functions feed one set, and insert reports false on a repeat, so all 16 texts must differ
  // from one another.
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(seen.insert(GlobalInfo::EnCodeCardPassword(kPinBlock)).second);
    EXPECT_TRUE(seen.insert(GlobalInfo::EnCodeRegistPassword(kPinBlock)).second);
  }
  // ... and the padding itself differs, not only the cipher text.
  const Bytes first = blockUnder(pinKey, GlobalInfo::EnCodeCardPassword(""));
  // With an empty block the 125 padding bytes are the only part that can vary. Should both
  // decryptions fail, two empty blocks would compare equal and the test would still fail.
  const Bytes second = blockUnder(pinKey, GlobalInfo::EnCodeCardPassword(""));
  EXPECT_NE(first, second);
}

TEST_F(GlobalInfoCryptoTest, TooLongBlocksGiveTheEmptyText) {
  // 118 is the first length past the limit and 128 a whole RSA block. The empty text is an
  // unambiguous sign of failure, because even an empty block encrypts to 256 characters.
  for (std::size_t length : {118u, 128u, 200u, 5000u}) {
    EXPECT_EQ(GlobalInfo::EnCodeRegistPassword(std::string(length, 'a')), "") << length;
    EXPECT_EQ(GlobalInfo::EnCodeCardPassword(std::string(length, 'a')), "") << length;
  }
}

// The block is the text's bytes up to the first NUL, as a C string.
TEST_F(GlobalInfoCryptoTest, BlockEndsAtTheFirstNul) {
  // The explicit length of 11 keeps the NUL and the tail in the string; built from the literal
  // alone, it would end at the NUL by itself. Six bytes remain for the block, so the padding is
  // 125 - 6 = 119.
  const std::string text("123456\0tail", 11);
  EXPECT_EQ(rsakeys::checkEncryptionBlock(
                blockUnder(passwordKey, GlobalInfo::EnCodeRegistPassword(text)),
                platform::bytes::view("123456"), 119),
            "");
}

TEST_F(GlobalInfoCryptoTest, CallableFromManyThreadsAtOnce) {
  // The slots exist before any thread starts, and thread t writes only t * 10 to t * 10 + 9. No
  // two threads touch the same string, so no lock is needed; appending from the threads would be a
  // data race.
  std::vector<std::string> results(4 * 10);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &results] {
      for (int i = 0; i < 10; ++i) results[t * 10 + i] = GlobalInfo::EnCodeCardPassword(kPinBlock);
    });
  }
  // All threads must have finished before the results are read below.
  for (auto& thread : threads) thread.join();
  for (const std::string& cipher : results) {
    EXPECT_EQ(rsakeys::checkEncryptionBlock(blockUnder(pinKey, cipher),
                                                    platform::bytes::view(kPinBlock),
                                                    125 - kPinBlock.size()),
              "");
  }
}

// Sets no keys itself. Its tests rely on starting without any, so keys configured by an earlier
// test must not carry over.
class GlobalInfoKeyConfigurationTest : public OrinTest {};

TEST_F(GlobalInfoKeyConfigurationTest, WithoutKeysNothingIsEncrypted) {
  EXPECT_EQ(GlobalInfo::EnCodeRegistPassword(kLoginBlock), "");
  EXPECT_EQ(GlobalInfo::EnCodeCardPassword(kPinBlock), "");
  ASSERT_TRUE(GlobalInfo::setPasswordPublicKey(testKey("password").publicPem));
  // The two keys are held separately: setting the password key enables passwords only, and PINs
  // still give the empty text.
  EXPECT_EQ(GlobalInfo::EnCodeRegistPassword(kLoginBlock).size(), 256u);
  EXPECT_EQ(GlobalInfo::EnCodeCardPassword(kPinBlock), "");
}

TEST_F(GlobalInfoKeyConfigurationTest, OnlyFullSizeKeysWithExponent65537AreTaken) {
  const std::string good = testKey("password").publicPem;
  // The first two keys have the full size but a small exponent, the next two a wrong size, and the
  // last three texts hold no complete key. "AAAA" is valid Base64 but decodes to three zero bytes.
  const std::string refused[] = {
      testKey("e3", 1024, 3).publicPem,
      testKey("e17", 1024, 17).publicPem,
      testKey("small", 512).publicPem,
      testKey("large", 2048).publicPem,
      "",
      "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
      good.substr(0, 100),
  };
  for (const std::string& pem : refused) {
    EXPECT_FALSE(GlobalInfo::setPasswordPublicKey(pem)) << pem;
    EXPECT_FALSE(GlobalInfo::setCardPinPublicKey(pem)) << pem;
  }
  // None of the refused keys may have been stored along the way, not even in part.
  EXPECT_EQ(GlobalInfo::EnCodeRegistPassword(kLoginBlock), "");

  // A refused key leaves the configured one in place.
  ASSERT_TRUE(GlobalInfo::setPasswordPublicKey(good));
  EXPECT_FALSE(GlobalInfo::setPasswordPublicKey(refused[0]));
  // Opening the result with the first key's private half shows more than a non-empty text would:
  // the key in use is still the accepted one, not the refused one with exponent 3.
  const std::string cipher = GlobalInfo::EnCodeRegistPassword(kLoginBlock);
  EXPECT_EQ(rsakeys::checkEncryptionBlock(
                rsakeys::rawDecrypt(testKey("password"), platform::bytes::hexDecode(cipher).value())
                    .value_or(Bytes{}),
                platform::bytes::view(kLoginBlock), 125 - kLoginBlock.size()),
            "");
}

TEST(GlobalInfoTest, RsaGivesTheEmptyText) { EXPECT_EQ(GlobalInfo::RSA("anything"), ""); }

// --- Digests -----------------------------------------------------------------

TEST(GlobalInfoTest, Md5IsUpperCaseHex) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {std::string("abc\0def", 7), "900150983CD24FB0D6963F7D28E17F72"},  // up to the NUL
      {"中文", "A7BAC2239FCDCB3A067903D8077C4A07"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(GlobalInfo::MD5(text), digest) << text;
  // Sixteen hex digits stand for the first 8 of the digest's 16 bytes.
  EXPECT_EQ(GlobalInfo::MD5Eightbytes("abc"), "900150983CD24FB0");
}

// --- URL escaping -------------------------------------------------------------

TEST(GlobalInfoTest, EncodeUrl) {
  // Spaces are removed, not written as %20 or +, while tab and newline are escaped. The characters
  // & and = pass through, so a joined query keeps its separators, but a plus sign becomes %2B.
  // Other text is escaped byte by byte, so one character of 3 UTF-8 bytes gives three groups.
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "ab"},
      {" a  b ", "ab"},
      {"a+b=c&d", "a%2Bb=c&d"},
      {"中", "%E4%B8%AD"},
      {"AZaz09&()-.;=@_", "AZaz09&()-.;=@_"},
      {"~!*'$,/?%#[]{}\":", "%7E%21%2A%27%24%2C%2F%3F%25%23%5B%5D%7B%7D%22%3A"},
      {"<>\\^`|\t\n", "%3C%3E%5C%5E%60%7C%09%0A"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(GlobalInfo::encodeurl(text), escaped) << text;
}

// --- DES and Base64 -------------------------------------------------------------

// The ECB example of FIPS 81 (key 0123456789ABCDEF), followed by the
// block of PKCS#7 padding.
TEST(GlobalInfoTest, DesIsEcbWithPkcs7PaddingInUpperCaseHex) {
  const std::string key("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8);
  const std::string cipher = GlobalInfo::Des("Now is the time for all ", key);
  // The 24 bytes of text fill three 8-byte blocks exactly, and PKCS#7 then adds a whole block of
  // padding: 32 bytes, or 64 hex digits. The first 48 digits belong to the text.
  ASSERT_EQ(cipher.size(), 64u);
  EXPECT_EQ(cipher.substr(0, 48), "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");

  // A short key is zero-padded, a long one cut to 8 bytes.
  EXPECT_EQ(GlobalInfo::Des("text", "abc"), GlobalInfo::Des("text", std::string("abc\0\0\0\0\0", 8)));
  EXPECT_EQ(GlobalInfo::Des("text", "abcdefgh"), GlobalInfo::Des("text", "abcdefghXYZ"));
  // Empty text still gets one block of padding, 8 bytes or 16 hex digits.
  EXPECT_EQ(GlobalInfo::Des("", "abcdefgh").size(), 16u);
}

TEST(GlobalInfoTest, Base64) {
  EXPECT_EQ(GlobalInfo::encodeBase64WithString("foobar"), "Zm9vYmFy");
  // The slash shows the standard alphabet, not the URL variant, which would write an underscore.
  EXPECT_EQ(GlobalInfo::encodeBase64WithData(Bytes{0xFF, 0x00}), "/wA=");
  EXPECT_EQ(GlobalInfo::decodeBase64WithString("Zm9vYg=="), platform::bytes::fromString("foob"));
  // A character outside the alphabet makes this decoder refuse the whole text.
  EXPECT_FALSE(GlobalInfo::decodeBase64WithString("Zm9v*").has_value());
}

}  // namespace
