/*
 * Checks the byte helpers: hex and Base64 conversion, digests, DES and Triple DES, and random
 * numbers. Decoders and ciphers return an optional that is empty for malformed text or wrong
 * lengths, so the tests check for a value before they use it. The ciphers are compared with known
 * answers in both directions, and then with relations that must hold between key sizes and between
 * modes. The random functions have no fixed answers, so only their sizes, ranges and spread are
 * tested.
 */
#include "platform/foundation/bytes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform::bytes {
namespace {

// Decodes hex written in the tests. Bad text fails the test but does not stop it, and empty bytes
// are returned in its place.
Bytes hex(std::string_view text) {
  auto b = hexDecode(text);
  EXPECT_TRUE(b.has_value()) << text;
  return b.value_or(Bytes{});
}

TEST(BytesTest, HexEncodeAndDecode) {
  const Bytes data = {0x00, 0x1f, 0xab, 0xff};
  EXPECT_EQ(hexEncode(data), "001fabff");
  EXPECT_EQ(hexEncode(data, true), "001FABFF");
  EXPECT_EQ(hexEncode(std::string_view("AB")), "4142");
  EXPECT_EQ(hexDecode("001fABfF"), data);
  EXPECT_EQ(hexDecode(""), Bytes{});
  // An odd number of digits, characters that are not hex digits, a leading space and a "0x" prefix
  // are all refused.
  for (std::string_view bad : {"abc", "0g", "zz", " 0a", "0x1f"}) {
    EXPECT_FALSE(hexDecode(bad).has_value()) << bad;
  }
}

TEST(BytesTest, StringConversionsKeepEveryByte) {
  // The length is given because the text contains a zero byte, at which construction from the bare
  // literal would stop.
  const std::string text("a\0b\xff", 4);
  EXPECT_EQ(toString(fromString(text)), text);
}

// The test vectors of RFC 4648, section 10.
TEST(BytesTest, Base64RfcVectors) {
  // The inputs grow by one byte so that each padding length occurs. For "f" (0x66) the bits 011001
  // 10 are filled up to 011001 100000, that is 25 and 32, or "Zg", and two '=' complete the group
  // of four.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(toString(*decoded), plain);
  }
}

TEST(BytesTest, Base64UsesTheStandardAlphabetAndSkipsWhiteSpace) {
  // These bytes split into the six-bit values 62, 63, 62, 63, the two places where the standard
  // and the URL-safe alphabets differ.
  const Bytes high = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64Encode(high), "+/+/");
  EXPECT_EQ(base64Decode("+/+/"), high);
  auto spaced = base64Decode(" Zm9v\n\tYmFy\r\n");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(toString(*spaced), "foobar");
}

TEST(BytesTest, Base64RejectsMalformedText) {
  // Covers lengths that are not a multiple of four, padding in the wrong place or in excess, data
  // after the padding, a foreign character, and the '-' and '_' of the URL-safe alphabet.
  for (std::string_view bad :
       {"Zm9", "Zm9vY", "Zm=v", "Z===", "====", "=Zm9", "Zm9v!A==", "Zg==Zg==", "Zm9-", "Zm9_"}) {
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  }
}

TEST(BytesTest, Digests) {
  EXPECT_EQ(hexEncode(md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hexEncode(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(hexEncode(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hexEncode(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The escaped bytes are the UTF-8 form of the same two characters, so the digest is taken over
  // UTF-8.
  EXPECT_EQ(hexEncode(md5("中文")), hexEncode(md5(view("\xe4\xb8\xad\xe6\x96\x87"))));
}

// One known answer, with key, IV and data as hex text. The plain and cipher texts may contain
// spaces between blocks, which checkVector removes; the key and IV are decoded as they stand.
struct CipherVector {
  const char* name;
  const char* key;
  const char* iv;  // empty for ECB
  const char* plain;
  const char* cipher;
};

// Known answers from published standards.
const CipherVector kDesVectors[] = {
    // The widely published worked example of the DES algorithm.
    {"des-worked-example", "133457799BBCDFF1", "", "0123456789ABCDEF", "85E813540F0AB405"},
    // FIPS PUB 81, appendices B and C: "Now is the time for all " in ECB
    // and CBC.
    {"fips81-ecb", "0123456789abcdef", "", "4e6f77206973207468652074696d6520666f7220616c6c20",
     "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
    {"fips81-cbc", "0123456789abcdef", "1234567890abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20",
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    // NIST SP 800-20, variable plaintext known-answer test, first entry.
    {"sp800-20-vpt", "0101010101010101", "", "8000000000000000", "95F8A5E5DD31D900"},
};

const CipherVector kTripleDesVectors[] = {
    // NIST SP 800-67 (Rev. 1), appendix B: three-key TDEA in ECB mode,
    // "The qufck brown fox jump".
    {"sp800-67-ecb", "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "",
     "5468652071756663 6B2062726F776E20 666F78206A756D70",
     "A826FD8CE53B855F CCE21C8112256FE6 68D5C05DD9B6B900"},
    // NIST SP 800-20, variable plaintext known-answer test with keying
    // option 3 (K1 = K2 = K3), as a two-key and a three-key key, in ECB and
    // in CBC with a zero IV (TCBC).
    {"sp800-20-tecb-2key", "01010101010101010101010101010101", "", "8000000000000000",
     "95F8A5E5DD31D900"},
    {"sp800-20-tecb-3key", "010101010101010101010101010101010101010101010101", "",
     "4000000000000000", "DD7F121CA5015619"},
    {"sp800-20-tcbc", "010101010101010101010101010101010101010101010101", "0000000000000000",
     "2000000000000000", "2E8653104F3834EA"},
};

std::string stripSpaces(std::string s) {
  std::erase(s, ' ');
  return s;
}

// Runs one vector in both directions, with an empty IV text selecting ECB and any other CBC. A
// fatal check ends only this call, so the caller's loop goes on to the next vector, and the trace
// names the one that failed.
void checkVector(const CipherVector& v, bool triple) {
  SCOPED_TRACE(v.name);
  const Bytes key = hex(v.key);
  const Bytes plain = hex(stripSpaces(v.plain));
  const Bytes cipher = hex(stripSpaces(v.cipher));
  const std::string iv = v.iv;
  const CipherMode mode = iv.empty() ? CipherMode::ECB : CipherMode::CBC;
  const Bytes ivBytes = iv.empty() ? Bytes{} : hex(iv);
  auto encrypted =
      triple ? tripleDesEncrypt(key, plain, mode, ivBytes) : desEncrypt(key, plain, mode, ivBytes);
  ASSERT_TRUE(encrypted.has_value());
  // Both sides are encoded again in upper case, so the letter case used in the table does not
  // matter.
  EXPECT_EQ(hexEncode(*encrypted, true), hexEncode(cipher, true));
  auto decrypted = triple ? tripleDesDecrypt(key, cipher, mode, ivBytes)
                          : desDecrypt(key, cipher, mode, ivBytes);
  ASSERT_TRUE(decrypted.has_value());
  EXPECT_EQ(*decrypted, plain);
}

TEST(BytesTest, DesKnownAnswers) {
  for (const auto& v : kDesVectors) checkVector(v, false);
}

TEST(BytesTest, TripleDesKnownAnswers) {
  for (const auto& v : kTripleDesVectors) checkVector(v, true);
}

TEST(BytesTest, TwoKeyTripleDesIsThreeKeyWithK3EqualK1) {
  const Bytes twoKey = hex("0123456789ABCDEF23456789ABCDEF01");
  Bytes threeKey = twoKey;
  // Appends the first 8 bytes, K1, as K3, which turns the 16-byte key into the equivalent 24-byte
  // one.
  threeKey.insert(threeKey.end(), twoKey.begin(), twoKey.begin() + 8);
  const Bytes iv = hex("1234567890ABCDEF");
  // Exactly 16 bytes, two whole blocks; other lengths that are not a multiple of 8 would be
  // refused.
  const Bytes data = fromString("sixteen bytes!!!");
  for (CipherMode mode : {CipherMode::ECB, CipherMode::CBC}) {
    auto a = tripleDesEncrypt(twoKey, data, mode, mode == CipherMode::CBC ? iv : Bytes{});
    auto b = tripleDesEncrypt(threeKey, data, mode, mode == CipherMode::CBC ? iv : Bytes{});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, data);
  }
}

TEST(BytesTest, TripleDesCbcChainsBlocksThroughTheIv) {
  // CBC is ECB of each block XOR the previous cipher block (the IV first).
  const Bytes key = hex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  const Bytes iv = hex("F69F2445DF4F9B17");
  const Bytes data = fromString("The qufck brown fox jump");
  auto cbc = tripleDesEncrypt(key, data, CipherMode::CBC, iv);
  ASSERT_TRUE(cbc.has_value());
  Bytes previous = iv;
  Bytes expected;
  // The 24 bytes make three blocks. Stepping by 8 without a remainder check is right only because
  // the data is a whole number of blocks.
  for (std::size_t i = 0; i < data.size(); i += 8) {
    Bytes block(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i) + 8);
    for (int k = 0; k < 8; ++k) block[k] ^= previous[k];
    // Without a mode or IV the block is encrypted on its own, so the chaining comes entirely from
    // this loop.
    auto c = tripleDesEncrypt(key, block);
    ASSERT_TRUE(c.has_value());
    expected.insert(expected.end(), c->begin(), c->end());
    // The cipher block, not the plain one, is carried into the next round.
    previous = *c;
  }
  EXPECT_EQ(*cbc, expected);
  EXPECT_EQ(tripleDesDecrypt(key, *cbc, CipherMode::CBC, iv), data);
}

TEST(BytesTest, WrongKeyDataOrIvLengthsGiveNothing) {
  // The number in each name is the length in bytes; the contents do not matter here.
  const Bytes k8(8, 1), k7(7, 1), k9(9, 1), k16(16, 1), k24(24, 1), k15(15, 1), k32(32, 1);
  const Bytes d8(8, 0), d7(7, 0), d12(12, 0);
  const Bytes iv8(8, 0), iv7(7, 0);
  EXPECT_FALSE(desEncrypt(k7, d8));
  EXPECT_FALSE(desEncrypt(k9, d8));
  // A two-key Triple DES key is not accepted by single DES.
  EXPECT_FALSE(desEncrypt(k16, d8));
  EXPECT_FALSE(desEncrypt(k8, d7));
  EXPECT_FALSE(desDecrypt(k8, d12));
  // CBC without an IV is refused rather than run with a default one.
  EXPECT_FALSE(desEncrypt(k8, d8, CipherMode::CBC));
  EXPECT_FALSE(desEncrypt(k8, d8, CipherMode::CBC, iv7));
  EXPECT_FALSE(tripleDesEncrypt(k8, d8));
  EXPECT_FALSE(tripleDesEncrypt(k15, d8));
  EXPECT_FALSE(tripleDesEncrypt(k32, d8));
  EXPECT_FALSE(tripleDesEncrypt(k16, d7));
  EXPECT_FALSE(tripleDesDecrypt(k24, d12));
  EXPECT_FALSE(tripleDesDecrypt(k24, d8, CipherMode::CBC, iv7));
  // Right sizes work, and empty data is a whole number of blocks.
  EXPECT_TRUE(desEncrypt(k8, d8, CipherMode::CBC, iv8));
  auto empty = tripleDesEncrypt(k16, Bytes{});
  // Empty data succeeds with an empty result, which is different from the nullopt of a failure.
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(BytesTest, RandomBytesAreFreshEachTime) {
  EXPECT_TRUE(randomBytes(0).empty());
  Bytes a = randomBytes(32), b = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two even draws of 32 bytes would agree with a chance of 1 in 2^256, so equality means the
  // bytes repeat.
  EXPECT_NE(a, b);
}

TEST(BytesTest, RandomUniformStaysInRangeAndCoversIt) {
  // No number is below 0, so a bound of 0 is a special case that answers 0.
  EXPECT_EQ(randomUniform(0), 0u);
  EXPECT_EQ(randomUniform(1), 0u);
  std::set<std::uint32_t> seen;
  // With an even spread, a given value is missed in 2000 draws with a chance of 0.9^2000, below
  // 10^-91, so the count of ten seen values is not a matter of luck.
  for (int i = 0; i < 2000; ++i) {
    std::uint32_t r = randomUniform(10);
    ASSERT_LT(r, 10u);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 10u);
  // A bound just above half the range, where a modulo would favour the
  // lower third: results still stay below it.
  const std::uint32_t bound = 3000000000u;
  // Of the 4294967296 values of 32 bits, the top 1294967296 lie at or above this bound and must
  // not come through. Only the range is checked here, not the evenness.
  for (int i = 0; i < 1000; ++i) ASSERT_LT(randomUniform(bound), bound);
}

}  // namespace
}  // namespace platform::bytes
