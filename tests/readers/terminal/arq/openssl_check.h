// Digests and triple DES computed by the tests themselves with OpenSSL, to
// compare with what the terminal answers.
#pragma once

#include <openssl/evp.h>

#include <memory>

#include "platform/foundation/bytes.h"

inline platform::bytes::Bytes opensslDigest(const EVP_MD* md, platform::bytes::ByteView data) {
  platform::bytes::Bytes out(EVP_MAX_MD_SIZE);
  unsigned size = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr);
  out.resize(size);
  return out;
}

// Two-key triple DES (EDE) over whole blocks, ECB or CBC with a zero IV; a
// key of two equal halves is single DES.
inline platform::bytes::Bytes opensslTripleDes(platform::bytes::ByteView key16,
                                               platform::bytes::ByteView data, bool encrypt,
                                               bool cbc = false) {
  struct Free {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_CIPHER_CTX, Free> ctx(EVP_CIPHER_CTX_new());
  const std::uint8_t iv[8] = {};
  platform::bytes::Bytes out(data.size() + 8);
  int n = 0, tail = 0;
  EVP_CipherInit_ex(ctx.get(), cbc ? EVP_des_ede_cbc() : EVP_des_ede_ecb(), nullptr, key16.data(),
                    iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail);
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

// The session key the simulated terminal makes of an 8-byte parameter block
// under its key: 3DES(key, P) followed by 3DES(key, P XOR FF..FF).
inline platform::bytes::Bytes opensslSessionKey(platform::bytes::ByteView key,
                                                const platform::bytes::Bytes& para) {
  platform::bytes::Bytes inverted = para;
  for (auto& b : inverted) b = static_cast<std::uint8_t>(~b);
  platform::bytes::Bytes session = opensslTripleDes(key, para, true);
  const platform::bytes::Bytes right = opensslTripleDes(key, inverted, true);
  session.insert(session.end(), right.begin(), right.end());
  return session;
}
