// One RSA block encryption (1024-bit key, e = 65537, PKCS#1 v1.5 type 2) by
// our own modules beside OpenSSL's public encryption of the same block.

#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/bytes.h"
#include "server/crypto/public_key.h"
#include "server/crypto/rsa.h"
#include "server/crypto/rsa_enc.h"
#include "server/global_info.h"

namespace {

// A login password block of 41 bytes.
const std::string kBlock = "0000000006abc12320240506100000" "13800138000";

struct Key {
  EVP_PKEY* pkey = nullptr;
  std::string publicPem;

  Key() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 1024) != 1 ||
        EVP_PKEY_keygen(ctx, &pkey) != 1) {
      std::abort();
    }
    EVP_PKEY_CTX_free(ctx);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, pkey);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    publicPem.assign(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    if (!GlobalInfo::setPasswordPublicKey(publicPem)) std::abort();
  }
};

const Key& key() {
  static const Key k;
  return k;
}

// Ours, as the request writer calls it: a generator seeded with 256 fresh
// bytes, the formatted block, the modular exponentiation, hex text.
void BM_Ours_EnCodeRegistPassword(benchmark::State& state) {
  key();
  for (auto _ : state) {
    std::string cipher = GlobalInfo::EnCodeRegistPassword(kBlock);
    if (cipher.size() != 256) state.SkipWithError("encryption failed");
    benchmark::DoNotOptimize(cipher);
  }
}
BENCHMARK(BM_Ours_EnCodeRegistPassword);

// Ours, the block formatting and exponentiation alone (generator seeded once).
void BM_Ours_RSAPublicEncrypt(benchmark::State& state) {
  using namespace server::crypto;
  const auto der = publicKeyDerFromPem(key().publicPem);
  const auto pkcs1 = RSAEnc::stripPublicKeyHeader(der.value());
  const R_RSA_PUBLIC_KEY record = publicKeyRecord(parseRsaPublicKey(pkcs1.value()).value());
  R_RANDOM_STRUCT generator;
  R_RandomInit(&generator);
  const auto seed = platform::bytes::randomBytes(RANDOM_BYTES_NEEDED);
  R_RandomUpdate(&generator, seed.data(), RANDOM_BYTES_NEEDED);
  unsigned char output[MAX_RSA_MODULUS_LEN];
  for (auto _ : state) {
    unsigned int outputLen = 0;
    const int status = RSAPublicEncrypt(output, &outputLen,
                                        reinterpret_cast<const unsigned char*>(kBlock.data()),
                                        static_cast<unsigned int>(kBlock.size()), &record, &generator);
    if (status != 0) state.SkipWithError("encryption failed");
    benchmark::DoNotOptimize(output);
  }
}
BENCHMARK(BM_Ours_RSAPublicEncrypt);

// OpenSSL, a context per encryption as a one-off caller would use it.
void BM_OpenSsl_EVP_PKEY_encrypt(benchmark::State& state) {
  EVP_PKEY* pkey = key().pkey;
  unsigned char output[256];
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    std::size_t outputLen = sizeof output;
    if (!ctx || EVP_PKEY_encrypt_init(ctx) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx, output, &outputLen, reinterpret_cast<const unsigned char*>(kBlock.data()),
                         kBlock.size()) != 1) {
      state.SkipWithError("encryption failed");
    }
    EVP_PKEY_CTX_free(ctx);
    benchmark::DoNotOptimize(output);
  }
}
BENCHMARK(BM_OpenSsl_EVP_PKEY_encrypt);

// OpenSSL with one context kept for every encryption.
void BM_OpenSsl_EVP_PKEY_encrypt_ReusedContext(benchmark::State& state) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key().pkey, nullptr);
  if (!ctx || EVP_PKEY_encrypt_init(ctx) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1) {
    state.SkipWithError("set-up failed");
  }
  unsigned char output[256];
  for (auto _ : state) {
    std::size_t outputLen = sizeof output;
    if (EVP_PKEY_encrypt(ctx, output, &outputLen, reinterpret_cast<const unsigned char*>(kBlock.data()),
                         kBlock.size()) != 1) {
      state.SkipWithError("encryption failed");
    }
    benchmark::DoNotOptimize(output);
  }
  EVP_PKEY_CTX_free(ctx);
}
BENCHMARK(BM_OpenSsl_EVP_PKEY_encrypt_ReusedContext);

}  // namespace

BENCHMARK_MAIN();
