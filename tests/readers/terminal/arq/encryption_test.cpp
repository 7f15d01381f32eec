// The encryption commands against the simulated terminal: digests over
// chunks, DES with the caller's key, and MACs, PIN blocks and ciphertexts
// under the terminal's key 1, each checked with OpenSSL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/terminal/arq/group_fixture.h"
#include "tests/readers/terminal/arq/openssl_check.h"

using platform::bytes::Bytes;

namespace {

// The multiplier is odd, so the bytes run through all 256 values before they repeat. As 1023 is no
// multiple of 256, the chunks of a long message start differently, and a swapped or repeated chunk
// would change the digest.
Bytes cryptoFixture(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

// Triple DES with two equal halves is single DES, because its middle decryption undoes the first
// encryption. This lets the triple DES helper do the single DES step of the MAC.
Bytes leftHalfTwice(const Bytes& key) {
  Bytes twice(key.begin(), key.begin() + 8);
  twice.insert(twice.end(), key.begin(), key.begin() + 8);
  return twice;
}

TEST_F(TerminalGroupTest, DigestsAreSentInChunksOf1023Bytes) {
  // The marker leads each chunk: 0 opens, 1 continues and 2 ends the message. A message that fits
  // into one chunk has only the 2, and an empty one still sends a request, since the digest comes
  // with the end marker.
  const struct {
    std::size_t length;
    std::vector<int> markers;
    std::vector<std::size_t> chunks;
  } cases[] = {
      {1023, {2}, {1023}},
      {1024, {0, 2}, {1023, 1}},
      {2100, {0, 1, 2}, {1023, 1023, 54}},
      {0, {2}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes message = cryptoFixture(c.length);
    // The terminal keeps its requests across the rows, so each row counts from where the one
    // before stopped.
    const std::size_t before = terminal->requests().size();
    std::optional<Bytes> digest;
    EXPECT_EQ(run([&] { return groups.encryption.sha1(message, digest); }), 0);
    EXPECT_EQ(digest, opensslDigest(EVP_sha1(), message));
    ASSERT_EQ(terminal->requests().size(), before + c.markers.size());
    for (std::size_t i = 0; i < c.markers.size(); ++i) {
      const auto& request = terminal->requests()[before + i];
      EXPECT_EQ(request.id, 0x01);
      EXPECT_EQ(request.data[0], c.markers[i]);
      // The marker is part of the data: a full chunk makes 1 + 1023 = 1024 bytes.
      EXPECT_EQ(request.data.size(), 1 + c.chunks[i]);
    }
  }
  const Bytes message = cryptoFixture(2100);
  std::optional<Bytes> digest;
  EXPECT_EQ(run([&] { return groups.encryption.sha256(message, digest); }), 0);
  EXPECT_EQ(digest, opensslDigest(EVP_sha256(), message));
}

TEST_F(TerminalGroupTest, AChunkCountedWrongEndsTheDigest) {
  // 3000 bytes would need three chunks. The forced answer to the first one carries a count that
  // does not match it, so the digest stops after one request and the output stays unset.
  terminal->forceNextResponse(0, hexBytes("0002"));
  std::optional<Bytes> digest;
  EXPECT_EQ(run([&] { return groups.encryption.sha1(cryptoFixture(3000), digest); }), -3);
  EXPECT_EQ(terminal->requests().size(), 1u);
  EXPECT_EQ(digest, std::nullopt);
}

TEST_F(TerminalGroupTest, DesUsesTheCallersKey) {
  // The published example: key 0123456789ABCDEF, "Now is t".
  const Bytes plain = platform::bytes::fromString("Now is t");
  std::optional<Bytes> cipher, back;
  // The key is given with eight more bytes behind it. The result is still that of the first eight,
  // and the decryption below with those eight alone recovers the text.
  EXPECT_EQ(run([&] {
              return groups.encryption.desOperationMode(
                  0, hexBytes("0123456789ABCDEF FFFFFFFFFFFFFFFF"), plain, cipher);
            }),
            8);
  EXPECT_EQ(cipher, hexBytes("3FA40E8A984D4815"));
  EXPECT_EQ(run([&] {
              return groups.encryption.desOperationMode(1, hexBytes("0123456789ABCDEF"), cipher,
                                                        back);
            }),
            8);
  EXPECT_EQ(back, plain);

  // Three whole blocks, so the result has the same length as the input and the calls return 24.
  const Bytes data = cryptoFixture(24);
  for (const Bytes& key : {cryptoFixture(16), cryptoFixture(24)}) {
    SCOPED_TRACE(key.size());
    std::optional<Bytes> encrypted, decrypted;
    EXPECT_EQ(run([&] { return groups.encryption.des3OperationMode(0, key, data, encrypted); }),
              24);
    EXPECT_EQ(
        run([&] { return groups.encryption.des3OperationMode(1, key, encrypted, decrypted); }), 24);
    EXPECT_EQ(decrypted, data);
    // Without this check a terminal that merely echoed its input would pass the round trip.
    EXPECT_NE(encrypted, data);
    if (key.size() == 16) {
      EXPECT_EQ(encrypted, opensslTripleDes(key, data, true));
    }
  }
  std::optional<Bytes> refused;
  // Mode 0 encrypts and 1 decrypts; any other value such as 2 is expected to end in -4.
  EXPECT_EQ(run([&] {
              return groups.encryption.desOperationMode(2, hexBytes("0123456789ABCDEF"), plain,
                                                        refused);
            }),
            -4);
}

TEST_F(TerminalGroupTest, KeyedCommandsComputeUnderTheTerminalsKey) {
  const Bytes para = hexBytes("1A2B3C4D FF 123456");
  // The MACs and ciphertexts below are under a session key made from the terminal's key and this
  // parameter; a changed parameter changes them all.
  const Bytes session = opensslSessionKey(sim::SimZF200::terminalKey(), para);
  const Bytes data = cryptoFixture(16);

  std::optional<Bytes> block;
  EXPECT_EQ(run([&] {
              return groups.encryption.pinCipherTextIndex(1, "1234", "6222021234567890", block);
            }),
            0);
  ASSERT_TRUE(block);
  // The PIN block is under the terminal's key itself, as the call takes no parameter.
  // 041234FFFFFFFFFF XOR 0000202123456789, the twelve digits before the check digit, gives
  // 041214DEDCBA9876.
  EXPECT_EQ(opensslTripleDes(sim::SimZF200::terminalKey(), *block, false),
            hexBytes("041214DEDCBA9876"));

  // MAC algorithm 3: single DES in CBC under the left half up to the last
  // block, which goes through triple DES.
  Bytes last(data.begin() + 8, data.end());
  // The first block goes in as it is, because chaining starts from zeros and an XOR with them
  // changes nothing.
  const Bytes chained =
      opensslTripleDes(leftHalfTwice(session), Bytes(data.begin(), data.begin() + 8), true);
  for (int i = 0; i < 8; ++i) last[i] ^= chained[i];
  const Bytes expectedMac = opensslTripleDes(session, last, true);
  std::optional<Bytes> mac, shortMac;
  EXPECT_EQ(run([&] { return groups.encryption.macCalculateIndex(1, data, para, mac); }), 0);
  EXPECT_EQ(mac, expectedMac);
  EXPECT_EQ(run([&] { return groups.encryption.commMac(1, data, para, shortMac); }), 0);
  ASSERT_TRUE(shortMac);
  // The short MAC is the first four bytes of the full one, written as eight hex characters.
  EXPECT_EQ(platform::bytes::toString(*shortMac),
            platform::bytes::hexEncode(Bytes(expectedMac.begin(), expectedMac.begin() + 4), true));

  // Encryption: CBC under the session key; id 10 answers its hex text.
  std::optional<Bytes> raw, text;
  EXPECT_EQ(run([&] { return groups.encryption.trackEncryptIndex(1, data, para, raw); }), 16);
  ASSERT_TRUE(raw);
  // Decrypting the answer checks it without repeating the terminal's own calculation; the last
  // argument selects CBC.
  EXPECT_EQ(opensslTripleDes(session, *raw, false, true), data);
  // 16 bytes of ciphertext come back as 32 characters, and the result counts the characters.
  EXPECT_EQ(run([&] { return groups.encryption.commDataEncrypt(1, data, para, text); }), 32);
  ASSERT_TRUE(text);
  EXPECT_EQ(platform::bytes::toString(*text), platform::bytes::hexEncode(*raw, true));

  const std::string track2 = "6222021234567890123D2812220";
  std::optional<Bytes> tracks;
  EXPECT_EQ(run([&] { return groups.encryption.commTrackEncrypt(1, track2, "99", para, tracks); }),
            32);
  ASSERT_TRUE(tracks);
  Bytes plain = platform::bytes::fromString(track2 + "99");
  // The tracks are joined without a separator: 27 + 2 = 29 characters, filled with zero bytes to
  // the next multiple of eight, 32.
  plain.resize(32, 0);
  EXPECT_EQ(opensslTripleDes(session, *tracks, false, true), plain);

  std::optional<Bytes> none;
  // Key 2 is answered with -3, and the output stays unset.
  EXPECT_EQ(run([&] { return groups.encryption.commMac(2, data, para, none); }), -3);
  EXPECT_EQ(none, std::nullopt);
}

TEST_F(TerminalGroupTest, AnAnswerLongerThanTheBufferIsNotCopied) {
  ArqEncryptionCpp encryption(arqInstallGroup(link));
  std::uint8_t out[16];
  std::fill(std::begin(out), std::end(out), 0xEE);
  const Bytes input = cryptoFixture(8);
  // 24 bytes are forced for a buffer of 16. Each command has its own code for this, -2 here and -5
  // for DES, and neither copies the part that would fit.
  terminal->forceNextResponse(0, Bytes(24, 0x11));
  EXPECT_EQ(run([&] { return encryption.trackEncrypt(1, input.data(), 8, nullptr, 0, out, 16); }),
            -2);
  terminal->forceNextResponse(0, Bytes(24, 0x11));
  EXPECT_EQ(
      run([&] { return encryption.desOperation(0, input.data(), 8, input.data(), 8, out, 16); }),
      -5);
  EXPECT_EQ(Bytes(std::begin(out), std::end(out)), Bytes(16, 0xEE));
  // The answer is always eight characters, so a buffer of seven is refused before anything is
  // sent: the terminal has seen only the two requests above.
  EXPECT_EQ(run([&] { return encryption.commMac(1, input.data(), 8, nullptr, 0, out, 7); }), -2);
  EXPECT_EQ(terminal->requests().size(), 2u);
}

}  // namespace
