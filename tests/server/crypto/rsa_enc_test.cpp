/*
 * Checks public-key encryption from PEM text to Base64 cipher text, together with the DER and PEM
 * parsing beneath it. The fixture tests encrypt through RSAEnc, open the result with the test
 * key's private half and read the key store to see which key an import left there. The
 * header-stripping tests start from a valid SubjectPublicKeyInfo and alter it at known offsets, so
 * that a refusal can be put down to the altered field. The last group parses bare PKCS#1 keys and
 * PEM bodies directly, without the fixture.
 */
#include "server/crypto/rsa_enc.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "server/crypto/key_store.h"
#include "tests/server/rsa_test_keys.h"
#include "tests/support/orin_test.h"

namespace server::crypto {
namespace {

using platform::bytes::Bytes;
using rsakeys::TestKey;
using rsakeys::testKey;

class RSAEncTest : public OrinTest {
 protected:
  // Reads the shared store afresh under the one tag, so a test sees the key left by the latest
  // import.
  static std::optional<Bytes> storedKey() { return KeyStore::shared()->find(kRSAEncKeyTag); }

  // The text of a Base64 cipher opened with the private key.
  static std::optional<std::string> open(const TestKey& key, const std::string& base64) {
    // Bad Base64 and failed decryption both end in nullopt, which equals no expected string, so
    // callers can compare without a check of their own. An empty plain text is a present, empty
    // string and stays distinct from failure.
    const auto cipher = platform::bytes::base64Decode(base64);
    if (!cipher) return std::nullopt;
    const auto plain = rsakeys::pkcs1Decrypt(key, *cipher);
    if (!plain) return std::nullopt;
    return platform::bytes::toString(*plain);
  }

  // The PEM body on one line, without the begin and end lines.
  static std::string bodyOf(const std::string& pem) {
    std::string body;
    for (const auto& line : platform::text::split(pem, "\n")) {
      // rfind from position 0 can match only at the start of the line, so this is a starts-with
      // test that drops both marker lines.
      if (line.rfind("-----", 0) != 0) body += line;
    }
    return body;
  }
};

TEST_F(RSAEncTest, EncryptedTextOpensWithThePrivateKey) {
  const TestKey& key = testKey("checkout");
  // The limit counts bytes, not characters: 39 characters of 3 bytes each reach exactly 117, the
  // most a 128-byte block holds beside 11 bytes of padding overhead.
  std::string chinese;
  for (int i = 0; i < 39; ++i) chinese += "中";  // 117 UTF-8 bytes
  for (const std::string& text : {std::string(), std::string("6222021234567890123|1228|123"),
                                 std::string(117, 'x'), chinese}) {
    const auto cipher = RSAEnc::encryptString(text, key.publicPem);
    ASSERT_TRUE(cipher.has_value()) << text;
    // 128 cipher bytes in Base64: 42 groups of three give 168 characters and the last two bytes
    // give 4 more with padding, 172 in all. Line breaks would make it longer.
    EXPECT_EQ(cipher->size(), 172u);
    EXPECT_EQ(open(key, *cipher), text);
  }
}

// Type 2 padding is random, so equal text under the same key must give different cipher texts.
// Equal ones would let an observer match messages.
TEST_F(RSAEncTest, EveryEncryptionDiffers) {
  const TestKey& key = testKey("checkout");
  const auto first = RSAEnc::encryptString("card", key.publicPem);
  const auto second = RSAEnc::encryptString("card", key.publicPem);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

// For a 1024-bit key the block is 128 bytes and the limit 128 - 11 = 117. One byte more fails, and
// 500 bytes show that long data is refused rather than split into several blocks.
TEST_F(RSAEncTest, DataLongerThanBlockLessElevenIsRefused) {
  const TestKey& key = testKey("checkout");
  EXPECT_FALSE(RSAEnc::encryptString(std::string(118, 'x'), key.publicPem).has_value());
  EXPECT_FALSE(RSAEnc::encryptData(Bytes(500, 1), key.publicPem).has_value());
  EXPECT_TRUE(RSAEnc::encryptData(Bytes(117, 0), key.publicPem).has_value());
}

TEST_F(RSAEncTest, PemLayoutsImportTheSameKey) {
  const TestKey& key = testKey("checkout");
  const std::string body = bodyOf(key.publicPem);
  // A body over 64 characters makes the loop below produce at least two lines, so the wrapped
  // layout really has breaks inside the Base64.
  ASSERT_GT(body.size(), 64u);
  std::string crlfTabs = "-----BEGIN PUBLIC KEY-----\r\n";
  // Every line gets a tab in front and a space before its CRLF, so the import has to skip white
  // space within the body too. substr shortens the last piece by itself.
  for (std::size_t i = 0; i < body.size(); i += 64) crlfTabs += "\t" + body.substr(i, 64) + " \r\n";
  crlfTabs += "-----END PUBLIC KEY-----\r\n";

  const std::string layouts[] = {
      key.publicPem,  // wrapped at 64 columns
      "-----BEGIN PUBLIC KEY-----" + body + "-----END PUBLIC KEY-----",
      body,
      crlfTabs,
  };
  for (const std::string& pem : layouts) {
    const auto ref = RSAEnc::addPublicKey(pem);
    ASSERT_NE(ref, nullptr) << pem;
    EXPECT_EQ(ref->modulus, key.modulus);
    EXPECT_EQ(ref->exponent, (Bytes{0x01, 0x00, 0x01}));
    // The store receives the inner PKCS#1 key, not the SubjectPublicKeyInfo that the PEM text
    // carries.
    EXPECT_EQ(storedKey(), key.pkcs1);
    const auto cipher = RSAEnc::encryptString("same key", pem);
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(open(key, *cipher), "same key");
  }
}

// Both keys go under the same tag, so the second import has to overwrite the first instead of
// failing on the existing entry or leaving it in place.
TEST_F(RSAEncTest, EachKeyReplacesTheStoredOne) {
  const TestKey& first = testKey("checkout");
  const TestKey& second = testKey("other");
  ASSERT_TRUE(RSAEnc::encryptString("a", first.publicPem));
  EXPECT_EQ(storedKey(), first.pkcs1);
  ASSERT_TRUE(RSAEnc::encryptString("a", second.publicPem));
  EXPECT_EQ(storedKey(), second.pkcs1);
}

// Builds a well-formed public key of another algorithm, so its refusal comes from the key type and
// not from broken text.
std::string ecPublicPem() {
  EVP_PKEY* ec = EVP_EC_gen("P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, ec);
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no terminating NUL. The text must be
  // copied by its length, and before BIO_free releases the buffer.
  const long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  EVP_PKEY_free(ec);
  return pem;
}

TEST_F(RSAEncTest, TextsWithoutAnUsableRsaKeyGiveNothing) {
  const std::string pem = testKey("checkout").publicPem;
  const std::string notKeys[] = {
      "",
      "not a key",
      "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n",
      pem.substr(0, pem.size() / 2),                     // cut in the middle
      ecPublicPem(),                                     // not RSA
      testKey("large", 2048).publicPem,                  // more than 1024 bits
      platform::bytes::base64Encode(testKey("checkout").pkcs1),  // no SubjectPublicKeyInfo
  };
  // The two entry points report failure differently, a null pointer from the import and an empty
  // optional from the encryption, so both are tried with each text.
  for (const std::string& text : notKeys) {
    EXPECT_EQ(RSAEnc::addPublicKey(text), nullptr) << text;
    EXPECT_FALSE(RSAEnc::encryptString("x", text).has_value()) << text;
  }
}

// --- stripPublicKeyHeader ---------------------------------------------------

TEST(StripPublicKeyHeaderTest, ShortAndLongFormLengths) {
  // 512 bits: outer length in the short form; 1024 bits: 0x81; 2048 bits: 0x82.
  for (int bits : {512, 1024, 2048}) {
    const TestKey& key = testKey("strip", bits);
    // Byte 0 is the SEQUENCE tag and byte 1 begins its length. 0x5C is the length itself, 92
    // bytes, while 0x81 and 0x82 announce one or two length bytes to follow.
    const std::uint8_t form = key.spki[1];
    EXPECT_EQ(form, bits == 512 ? 0x5C : bits == 1024 ? 0x81 : 0x82);
    EXPECT_EQ(RSAEnc::stripPublicKeyHeader(key.spki), key.pkcs1) << bits;
  }

  // The 1024-bit key with its outer length written in two bytes.
  const TestKey& key = testKey("strip", 1024);
  // Turns 30 81 9F into 30 82 00 9F. This isn't the shortest form that DER asks for, but it names
  // the same 159 bytes, and the function is expected to accept it.
  Bytes wide = key.spki;
  ASSERT_EQ(wide[1], 0x81);
  wide[1] = 0x82;
  wide.insert(wide.begin() + 2, 0x00);
  EXPECT_EQ(RSAEnc::stripPublicKeyHeader(wide), key.pkcs1);
}

TEST(StripPublicKeyHeaderTest, TruncatedAndHostileDataGivesNothing) {
  // 30 81 9F | 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 | 03 81 8D | 00 | 30 81 89 ...
  const Bytes spki = testKey("strip", 1024).spki;
  // These checks pin the layout that the offsets below rely on: 3 bytes of outer header, 15 of
  // algorithm identifier, the BIT STRING tag at 18, its length at 19 and 20, and the unused-bits
  // count at 21.
  ASSERT_EQ(spki.size(), 162u);
  ASSERT_EQ(spki[18], 0x03);

  // The key with `removed` bytes at `at` replaced; the outer length is
  // made to match the new size unless `keepOuterLength`.
  auto with = [&spki](std::size_t at, std::vector<std::uint8_t> replacement, std::size_t removed,
                      bool keepOuterLength = false) {
    Bytes b = spki;
    // Removing first and inserting at the same offset lets the replacement differ in size from
    // what it replaces.
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + removed));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), replacement.begin(), replacement.end());
    // Byte 2 holds the outer length, which counts everything after the first 3 bytes. Correcting
    // it keeps the outer check from refusing the data before the altered field is reached. Cases
    // that rewrite the length itself must keep their own value.
    if (!keepOuterLength) b[2] = static_cast<std::uint8_t>(b.size() - 3);
    return b;
  };
  struct Case {
    const char* name;
    Bytes data;
  };
  // 0x81 0xA0 claims 160 bytes where 159 follow, and 0x81 0x8E claims 142 in a BIT STRING that has
  // 141. With 0x84 FFFFFFFF, adding the length to position 6 in 32 bits would wrap to 5 and seem
  // to fit. The eight-byte and 0x85 forms name the right size, so only their count of length bytes
  // can cause the refusal.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"tag only", {0x30}},
      {"one length byte missing", {0x30, 0x81}},
      {"two length bytes missing", {0x30, 0x82, 0x01}},
      {"not a SEQUENCE", with(0, {0x31}, 1)},
      {"outer length beyond the data", with(1, {0x81, 0xA0}, 2, true)},
      {"outer length 0x84 FFFFFFFF", with(1, {0x84, 0xFF, 0xFF, 0xFF, 0xFF}, 2, true)},
      {"eight length bytes", with(1, {0x88, 0, 0, 0, 0, 0, 0, 0, 0x9F}, 2, true)},
      {"length byte 0xFF", with(1, {0xFF}, 2, true)},
      {"indefinite length", with(1, {0x80}, 2, true)},
      {"outer length cuts the prefix", with(1, {0x81, 0x08}, 2, true)},
      {"other algorithm", with(13, {0x05}, 1)},
      {"algorithm identifier length changed", with(4, {0x0B}, 1)},
      {"no BIT STRING", with(18, {0x04}, 1)},
      {"BIT STRING longer than the data", with(19, {0x81, 0x8E}, 2)},
      {"BIT STRING length 0x82 FFFF", with(19, {0x82, 0xFF, 0xFF}, 2)},
      {"BIT STRING length 0x85", with(19, {0x85, 0, 0, 0, 0, 0x8D}, 2)},
      {"empty BIT STRING", with(19, {0x00}, 2)},
      {"unused bits", with(21, {0x01}, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(RSAEnc::stripPublicKeyHeader(c.data).has_value()) << c.name;
  }
  // Every proper prefix of the key.
  for (std::size_t length = 0; length < spki.size(); ++length) {
    // The loop stops one byte short of the 162, so the complete key, which must be accepted, is
    // not among the cuts.
    const Bytes cut(spki.begin(), spki.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(RSAEnc::stripPublicKeyHeader(cut).has_value()) << length;
  }
}

// --- RSAPublicKey reading ---------------------------------------------------

TEST(PublicKeyTest, ReadsModulusAndExponent) {
  const TestKey& key = testKey("checkout");
  const auto parsed = parseRsaPublicKey(key.pkcs1);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->modulus, key.modulus);
  EXPECT_EQ(parsed->exponent, (Bytes{0x01, 0x00, 0x01}));
  EXPECT_EQ(parsed->bits(), 1024u);
  EXPECT_EQ(parsed->blockSize(), 128u);

  // The record's arrays have a fixed 128 bytes with numbers right-aligned: the 3 exponent bytes
  // sit at 125 to 127 behind 125 zeros, while the modulus fills its array.
  const R_RSA_PUBLIC_KEY record = publicKeyRecord(*parsed);
  EXPECT_EQ(record.bits, 1024);
  EXPECT_EQ(Bytes(record.modulus, record.modulus + 128), key.modulus);
  EXPECT_EQ(Bytes(record.exponent, record.exponent + 125), Bytes(125, 0));
  EXPECT_EQ(Bytes(record.exponent + 125, record.exponent + 128), (Bytes{0x01, 0x00, 0x01}));
}

TEST(PublicKeyTest, MalformedRsaPublicKeysGiveNothing) {
  struct Case {
    const char* name;
    Bytes der;
  };
  // The rows vary one tiny key with modulus 11 and exponent 3. 0x8B has its top bit set, which
  // makes a DER INTEGER negative. Outer lengths fit the altered contents, except where the extra
  // byte lies outside the SEQUENCE.
  const Case cases[] = {
      {"empty", {}},
      {"small key", {0x30, 0x06, 0x02, 0x01, 0x0B, 0x02, 0x01, 0x03}},  // accepted below
      {"negative modulus", {0x30, 0x06, 0x02, 0x01, 0x8B, 0x02, 0x01, 0x03}},
      {"zero modulus", {0x30, 0x07, 0x02, 0x02, 0x00, 0x00, 0x02, 0x01, 0x03}},
      {"empty exponent", {0x30, 0x05, 0x02, 0x01, 0x0B, 0x02, 0x00}},
      {"exponent missing", {0x30, 0x03, 0x02, 0x01, 0x0B}},
      {"not INTEGERs", {0x30, 0x06, 0x04, 0x01, 0x0B, 0x02, 0x01, 0x03}},
      {"trailing byte inside", {0x30, 0x07, 0x02, 0x01, 0x0B, 0x02, 0x01, 0x03, 0x00}},
      {"trailing byte outside", {0x30, 0x06, 0x02, 0x01, 0x0B, 0x02, 0x01, 0x03, 0x00}},
      {"modulus longer than the data", {0x30, 0x06, 0x02, 0x09, 0x0B, 0x02, 0x01, 0x03}},
  };
  for (const Case& c : cases) {
    // Accepting the unaltered key shows that the other rows fail for their alteration and not for
    // their small size. The row is found by name, so renaming it flips its expectation.
    const bool accepted = std::string_view(c.name) == "small key";
    EXPECT_EQ(parseRsaPublicKey(c.der).has_value(), accepted) << c.name;
  }
  EXPECT_FALSE(parseRsaPublicKey(testKey("large", 2048).pkcs1).has_value());
}

TEST(PublicKeyTest, PemBodyIsDecodedLeniently) {
  const Bytes expected = {0x30, 0x03, 0x02, 0x01, 0x05};
  const std::string base64 = platform::bytes::base64Encode(expected);  // MAMCAQU=
  // White space, a stray character and text outside the markers are all skipped before decoding.
  for (const std::string& pem : std::vector<std::string>{
           base64, "  MAMC\r\n\tAQU= ", "-----BEGIN PUBLIC KEY-----\nMAMC*AQU=\n-----END PUBLIC KEY-----",
        "junk -----BEGIN PUBLIC KEY-----" + base64 + "-----END PUBLIC KEY----- junk"}) {
    EXPECT_EQ(publicKeyDerFromPem(pem), expected) << pem;
  }
  // Leniency doesn't extend to the length: six characters without padding are no whole number of
  // four-character groups.
  EXPECT_FALSE(publicKeyDerFromPem("MAMCAQ").has_value());
}

}  // namespace
}  // namespace server::crypto
