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
const Bytes kThreeBlocks = hx("5468652071756663 6B2062726F776E20 666F78206A756D70");

// The published vectors, each also computed apart through OpenSSL's
// low-level DES, so that neither the literal nor the cipher stands alone.
TEST(DesTest, PublishedVectorsHoldForEcb) {
  const Bytes desPlain = hx("0123456789ABCDEF");
  const Bytes desCipher = hx("85E813540F0AB405");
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

TEST(DesTest, CbcAgreesWithTheIndependentChain) {
  const Bytes key = cat({kK1, kK2, kK3});
  const Bytes zero(8, 0);
  EXPECT_EQ(GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, key, kIV),
            link_test::desIndependent(key, kThreeBlocks, true, false, true, kIV));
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

TEST(DesTest, TwoKeyTripleDesIsK1K2K1) {
  const Bytes twoKey = cat({kK1, kK2});
  const Bytes threeKey = cat({kK1, kK2, kK1});
  EXPECT_EQ(GA_TripleDES_SC::encrypt(kThreeBlocks, twoKey),
            GA_TripleDES_SC::encrypt(kThreeBlocks, threeKey));
  EXPECT_EQ(GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, twoKey, kIV),
            GA_TripleDES_SC::encrypt_CBC(kThreeBlocks, threeKey, kIV));
  EXPECT_NE(GA_TripleDES_SC::encrypt(kThreeBlocks, twoKey),
            GA_TripleDES_SC::encrypt(kThreeBlocks, cat({kK1, kK2, kK3})));
}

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
  EXPECT_EQ(GA_DES_SC::CheckKey(cat({kK1, kK2})), kK1);
  EXPECT_EQ(GA_DES_SC::CheckKey(hx("01020304050607")), Bytes{});
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(cat({kK1, kK2})), cat({kK1, kK2, kK1}));
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(cat({kK1, kK2, kK3})), cat({kK1, kK2, kK3}));
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(cat({kK1, kK2, hx("AABBCCDD")})),
            cat({kK1, kK2, Bytes(8, 0)}));
  EXPECT_EQ(GA_TripleDES_SC::CheckKey(kK1), Bytes{});
}

struct CipherFailureRow {
  const char* name;
  std::function<Bytes()> run;
};

class CipherFailures : public ::testing::TestWithParam<CipherFailureRow> {};

TEST_P(CipherFailures, AnswerEmptyBytes) { EXPECT_EQ(GetParam().run(), Bytes{}); }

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
