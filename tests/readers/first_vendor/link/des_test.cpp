/*
 * Checks single and triple DES in ECB and CBC mode, both through the one-shot calls and through
 * key objects prepared once and used many times. Results are held against published ciphertexts
 * and against a second computation in the test support. Further tests pin how keys of odd lengths
 * are completed, and that a bad key, vector or data length is answered with empty bytes. The keys
 * and the text at the top are constants shared by all tests.
 */
#include "readers/first_vendor/link/des.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/readers/first_vendor/link/link_test_support.h"

namespace {

using link_test::Bytes;
using link_test::cat;
using link_test::hexOf;
using link_test::hx;

const Bytes kDesKey = hx("133457799BBCDFF1");
const Bytes kK1 = hx("0123456789ABCDEF");
const Bytes kK2 = hx("23456789ABCDEF01");
const Bytes kK3 = hx("456789ABCDEF0123");
const Bytes kIV = hx("F0E1D2C3B4A59687");
// Three whole blocks of 8 bytes: the ciphers add no padding and refuse a partial block, and more
// than one block is needed for chaining to show.
const Bytes kThreeBlocks = hx("5468652071756663 6B2062726F776E20 666F78206A756D70");

// The published vectors, each also computed apart through OpenSSL's
// low-level DES, so that neither the literal nor the cipher stands alone.
TEST(DesTest, PublishedVectorsHoldForEcb) {
  const Bytes desPlain = hx("0123456789ABCDEF");
  const Bytes desCipher = hx("85E813540F0AB405");
  // The two flags ask for enciphering and for single DES; the triple-DES calls pass false for the
  // second. Comparing hex text makes a failure print readable bytes.
  EXPECT_EQ(hexOf(link_test::desIndependent(kDesKey, desPlain, true, true)), hexOf(desCipher));
  EXPECT_EQ(hexOf(GA_DES_SC::encrypt(desPlain, kDesKey)), hexOf(desCipher));
  EXPECT_EQ(hexOf(GA_DES_SC::decrypt(desCipher, kDesKey)), hexOf(desPlain));

  // The triple-DES example of NIST SP 800-67: "The qufck brown fox jump".
  const Bytes key = cat({kK1, kK2, kK3});
  const Bytes cipher = hx("A826FD8CE53B855F CCE21C8112256FE6 68D5C05DD9B6B900");
  EXPECT_EQ(hexOf(link_test::desIndependent(key, kThreeBlocks, true, false)), hexOf(cipher));
  EXPECT_EQ(hexOf(GA_TripleDES_SC::encrypt(kThreeBlocks, key)), hexOf(cipher));
  EXPECT_EQ(hexOf(GA_TripleDES_SC::decrypt(cipher, key)), hexOf(kThreeBlocks));
}

// Published single-DES vectors: the classic worked example, the first rows
// of the NBS variable-plaintext and variable-key tables (under the key
// 0101010101010101 and the plaintext 0), and the ECB and CBC examples of
// FIPS 81 ("Now is the time for all ", CBC vector 1234567890ABCDEF).
struct DesVector {
  const char* key;
  const char* plain;
  const char* cipher;
  const char* cbcVector;  // empty for ECB
};

class DesPublishedVectors : public ::testing::TestWithParam<DesVector> {};

// Each row runs through the second implementation first, so a mistyped literal shows up there, and
// then through the one-shot calls and the prepared key, which must agree with it.
TEST_P(DesPublishedVectors, HoldForTheOneShotCallsAndThePreparedKey) {
  const Bytes key = hx(GetParam().key);
  const Bytes plain = hx(GetParam().plain);
  const Bytes cipher = hx(GetParam().cipher);
  const Bytes vector = hx(GetParam().cbcVector);
  // Whether the row has a vector picks the mode, and with it which half of the checks below runs.
  const bool cbc = !vector.empty();
  // OpenSSL's low-level DES agrees with the literal.
  EXPECT_EQ(hexOf(link_test::desIndependent(key, plain, true, true, cbc, cbc ? vector : kIV)),
            hexOf(cipher));

  const GA_DESKey prepared(key);
  ASSERT_TRUE(prepared.valid());
  if (cbc) {
    EXPECT_EQ(hexOf(GA_DES_SC::encrypt_CBC(plain, key, vector)), hexOf(cipher));
    EXPECT_EQ(hexOf(prepared.encrypt_CBC(plain, vector)), hexOf(cipher));
    EXPECT_EQ(hexOf(prepared.decrypt_CBC(cipher, vector)), hexOf(plain));
    // Triple DES under K K K is this single DES.
    EXPECT_EQ(hexOf(GA_TripleDES_SC::encrypt_CBC(plain, cat({key, key, key}), vector)),
              hexOf(cipher));
    // The checks after this point are for ECB and would fail for a chained ciphertext.
    return;
  }
  EXPECT_EQ(hexOf(GA_DES_SC::encrypt(plain, key)), hexOf(cipher));
  EXPECT_EQ(hexOf(GA_DES_SC::decrypt(cipher, key)), hexOf(plain));
  EXPECT_EQ(hexOf(prepared.encrypt(plain)), hexOf(cipher));
  EXPECT_EQ(hexOf(prepared.decrypt(cipher)), hexOf(plain));
  // A key K K is completed to K K K. Triple DES enciphers, deciphers and enciphers again, so the
  // first two steps cancel and one single DES is left.
  EXPECT_EQ(hexOf(GA_TripleDES_SC::encrypt(plain, cat({key, key}))), hexOf(cipher));
  // Block by block, in place.
  Bytes blocks = plain;
  // Source and target are the same 8 bytes, so encryptBlock must have read the block before it
  // writes any of it. The loop steps by whole blocks, which holds because the plaintexts of the
  // rows are 8 or 24 bytes long.
  for (std::size_t at = 0; at < blocks.size(); at += 8)
    prepared.encryptBlock(blocks.data() + at, blocks.data() + at);
  EXPECT_EQ(hexOf(blocks), hexOf(cipher));
  for (std::size_t at = 0; at < blocks.size(); at += 8)
    prepared.decryptBlock(blocks.data() + at, blocks.data() + at);
  EXPECT_EQ(hexOf(blocks), hexOf(plain));
}

// In the rows with plaintext or key 80, 40 and 20 one set bit moves along, so a wrong entry in a
// bit permutation shows up. The key bytes 01 hold just a parity bit, which DES ignores. The last
// two rows share key and plaintext and differ in the mode.
INSTANTIATE_TEST_SUITE_P(
    Fips, DesPublishedVectors,
    ::testing::Values(
        DesVector{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405", ""},
        DesVector{"0E329232EA6D0D73", "8787878787878787", "0000000000000000", ""},
        DesVector{"0101010101010101", "8000000000000000", "95F8A5E5DD31D900", ""},
        DesVector{"0101010101010101", "4000000000000000", "DD7F121CA5015619", ""},
        DesVector{"0101010101010101", "2000000000000000", "2E8653104F3834EA", ""},
        DesVector{"8001010101010101", "0000000000000000", "95A8D72813DAA94D", ""},
        DesVector{"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5", ""},
        DesVector{"0123456789ABCDEF", "4E6F772069732074 68652074696D6520 666F7220616C6C20",
                  "3FA40E8A984D4815 6A271787AB8883F9 893D51EC4B563B53", ""},
        DesVector{"0123456789ABCDEF", "4E6F772069732074 68652074696D6520 666F7220616C6C20",
                  "E5C7CDDE872BF27C 43E934008C389C0F 683788499A7C05F6", "1234567890ABCDEF"}));

// The prepared triple-DES key is the one-shot calls' key preparation run
// once: K1 K2 K1 for a double-length key, zeros after 16 bytes of another
// length, and in both modes the same bytes.
TEST(DesTest, PreparedTripleDesKeyAgreesWithTheOneShotCalls) {
  // Keys of 16, 24 and 20 bytes, one for each way of completing a key.
  for (const Bytes& key :
       {cat({kK1, kK2}), cat({kK1, kK2, kK3}), cat({kK1, kK2, hx("AABBCCDD")})}) {
    const GA_TripleDESKey prepared(key);
    ASSERT_TRUE(prepared.valid());
    // CheckKey gives the full 24 bytes, so the second implementation gets a key that is already
    // complete and the comparison also covers how the prepared key completes its own.
    const Bytes expected = GA_TripleDES_SC::CheckKey(key);
    EXPECT_EQ(prepared.encrypt(kThreeBlocks),
              link_test::desIndependent(expected, kThreeBlocks, true, false));
    EXPECT_EQ(prepared.encrypt(kThreeBlocks), GA_TripleDES_SC::encrypt(kThreeBlocks, key));
    EXPECT_EQ(prepared.decrypt(prepared.encrypt(kThreeBlocks)), kThreeBlocks);
    const Bytes chained = prepared.encrypt_CBC(kThreeBlocks, kIV);
    EXPECT_EQ(chained, GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, key, kIV));
    EXPECT_EQ(prepared.decrypt_CBC(chained, kIV), kThreeBlocks);
    // A copy of a prepared key is the same key.
    const GA_DESKey single(key);
    // The key here is longer than 8 bytes, and single DES takes its first 8, so both objects stand
    // for K1.
    const GA_DESKey copy = single;
    EXPECT_EQ(copy.encrypt(kThreeBlocks), GA_DES_SC::encrypt(kThreeBlocks, key));
  }
}

TEST(DesTest, PreparedKeysOfShortKeysAnswerNothing) {
  // Single DES needs 8 key bytes and triple DES 16, so 7 bytes and 8 bytes fall short.
  // Constructing such a key does not throw; valid() tells, and the calls answer with empty bytes.
  const GA_DESKey shortDes(hx("01020304050607"));
  const GA_TripleDESKey shortTriple(kK1);
  EXPECT_FALSE(shortDes.valid());
  EXPECT_FALSE(shortTriple.valid());
  EXPECT_EQ(shortDes.encrypt(kThreeBlocks), Bytes{});
  EXPECT_EQ(shortDes.decrypt_CBC(kThreeBlocks, kIV), Bytes{});
  EXPECT_EQ(shortTriple.decrypt(kThreeBlocks), Bytes{});
  EXPECT_EQ(shortTriple.encrypt_CBC(kThreeBlocks, kIV), Bytes{});
  // A usable key still refuses partial blocks and short vectors.
  const GA_TripleDESKey key(cat({kK1, kK2}));
  EXPECT_EQ(key.encrypt(hx("0102030405")), Bytes{});
  EXPECT_EQ(key.encrypt_CBC(kThreeBlocks, hx("01020304")), Bytes{});
  // No data at all gives the same empty answer as a refusal, so callers have to know whether they
  // passed any.
  EXPECT_EQ(key.decrypt_CBC(Bytes{}, kIV), Bytes{});
}

TEST(DesTest, CbcAgreesWithTheIndependentChain) {
  const Bytes key = cat({kK1, kK2, kK3});
  const Bytes zero(8, 0);
  EXPECT_EQ(GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, key, kIV),
            link_test::desIndependent(key, kThreeBlocks, true, false, true, kIV));
  // Leaving the vector out means eight zero bytes, which the comparison with the explicit zero
  // vector on the second implementation proves.
  const Bytes chained = GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, key);
  EXPECT_EQ(chained, link_test::desIndependent(key, kThreeBlocks, true, false, true, zero));
  EXPECT_EQ(GA_TripleDES_SC::decrypt_CBC(chained, key), kThreeBlocks);

  EXPECT_EQ(GA_DES_SC::encrypt_CBC(kThreeBlocks, kDesKey, kIV),
            link_test::desIndependent(kDesKey, kThreeBlocks, true, true, true, kIV));
  const Bytes desChained = GA_DES_SC::encrypt_CBC(kThreeBlocks, kDesKey);
  EXPECT_EQ(desChained, link_test::desIndependent(kDesKey, kThreeBlocks, true, true, true, zero));
  // Single-DES CBC decryption with the zero vector.
  EXPECT_EQ(GA_DES_SC::decrypt_CBC(desChained, kDesKey), kThreeBlocks);
}

// A 16-byte key uses its first half again as the third part, in ECB and in CBC.
TEST(DesTest, TwoKeyTripleDesIsK1K2K1) {
  const Bytes twoKey = cat({kK1, kK2});
  const Bytes threeKey = cat({kK1, kK2, kK1});
  EXPECT_EQ(GA_TripleDES_SC::encrypt(kThreeBlocks, twoKey),
            GA_TripleDES_SC::encrypt(kThreeBlocks, threeKey));
  EXPECT_EQ(GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, twoKey, kIV),
            GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, threeKey, kIV));
  // This guards the equalities above: a cipher that ignored the third key part would pass them,
  // but it would give the same bytes for K1 and K3 here.
  EXPECT_NE(GA_TripleDES_SC::encrypt(kThreeBlocks, twoKey),
            GA_TripleDES_SC::encrypt(kThreeBlocks, cat({kK1, kK2, kK3})));
}

// With equal parts the deciphering step in the middle undoes the first one, so triple DES must
// give the single-DES bytes. This ties the two classes together without any literal.
TEST(DesTest, EqualKeyPartsAreSingleDes) {
  const Bytes tripled = cat({kDesKey, kDesKey, kDesKey});
  EXPECT_EQ(GA_TripleDES_SC::encrypt(kThreeBlocks, tripled),
            GA_DES_SC::encrypt(kThreeBlocks, kDesKey));
  EXPECT_EQ(GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, tripled, kIV),
            GA_DES_SC::encrypt_CBC(kThreeBlocks, kDesKey, kIV));
  EXPECT_EQ(GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, cat({kDesKey, kDesKey})),
            GA_DES_SC::encrypt_CBC(kThreeBlocks, kDesKey));
  // Single DES reads only the first 8 key bytes.
  EXPECT_EQ(GA_DES_SC::encrypt(kThreeBlocks, cat({kDesKey, kK2})),
            GA_DES_SC::encrypt(kThreeBlocks, kDesKey));
}

TEST(DesTest, KeyPreparation) {
  // Surplus key bytes are cut off for single DES, whereas 7 bytes are too few and give an empty
  // key.
  EXPECT_EQ(GA_DES_SC::CheckKey(cat({kK1, kK2})), kK1);
  EXPECT_EQ(GA_DES_SC::CheckKey(hx("01020304050607")), Bytes{});
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(cat({kK1, kK2})), cat({kK1, kK2, kK1}));
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(cat({kK1, kK2, kK3})), cat({kK1, kK2, kK3}));
  // The four surplus bytes AABBCCDD are dropped and not filled up: the third part is eight zeros.
  // Keys of 17 to 23 bytes that differ just in their tail would then act alike.
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(cat({kK1, kK2, hx("AABBCCDD")})),
            cat({kK1, kK2, Bytes(8, 0)}));
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(kK1), Bytes{});
}

// The call is stored as a function so that it runs inside its own test, under its own name, and
// not while the table of rows is built.
struct CipherFailureRow {
  const char* name;
  std::function<Bytes()> run;
};

class CipherFailures : public ::testing::TestWithParam<CipherFailureRow> {};

// Empty bytes are the whole failure report: no exception and no error code, so callers must look
// at the size.
TEST_P(CipherFailures, AnswerEmptyBytes) { EXPECT_EQ(GetParam().run(), Bytes{}); }

// Each row spoils one argument and keeps the others good, so an empty answer can be laid to the
// one named. Partial blocks, short keys and short vectors are refused and not padded.
INSTANTIATE_TEST_SUITE_P(
    BadInput, CipherFailures,
    ::testing::Values(
        CipherFailureRow{"DesPartialBlock",
                         [] { return GA_DES_SC::encrypt(hx("01020304"), kDesKey); }},
        CipherFailureRow{"DesShortKey",
                         [] { return GA_DES_SC::encrypt(kThreeBlocks, hx("0102")); }},
        CipherFailureRow{"DesShortVector",
                         [] { return GA_DES_SC::encrypt_CBC(kThreeBlocks, kDesKey, hx("01")); }},
        CipherFailureRow{"DesDecryptPartialBlock",
                         [] { return GA_DES_SC::decrypt_CBC(hx("0102030405"), kDesKey); }},
        CipherFailureRow{"TripleDesPartialBlock",
                         [] {
                           return GA_TripleDES_SC::encrypt_CBC(hx("010203"), cat({kK1, kK2}));
                         }},
        CipherFailureRow{"TripleDesFourByteKey",
                         [] { return GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, hx("50926183")); }},
        CipherFailureRow{
            "TripleDesShortVector",
            [] {
              // CBC needs a vector of a whole block; these 4 bytes are neither extended with zeros
              // nor replaced by the zero vector that a left-out argument gets.
              return GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, cat({kK1, kK2}), hx("01020304"));
            }},
        CipherFailureRow{"TripleDesDecryptShortKey",
                         [] { return GA_TripleDES_SC::decrypt(kThreeBlocks, kK1); }},
        CipherFailureRow{"EmptyInput",
                         [] {
                           return GA_TripleDES_SC::encrypt(Bytes{}, cat({kK1, kK2}));
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
