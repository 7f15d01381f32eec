// The first vendor's link layer: CRC-8 over frames, TLV parsing, triple-DES
// CBC beside OpenSSL called directly on the same data, one triple-DES block
// beside OpenSSL's reused context, host-side DUKPT PIN-key derivation
// beside the same derivation on OpenSSL's single DES; the hub's card
// packets and Bluetooth receive paths.
//
// Targets: CRC-8 at least 300 MB/s; TLV parsing at least 20 MB/s; triple-DES
// CBC at least 0.8 of OpenSSL's rate; a triple-DES block under a prepared
// key and a PIN key each within twice the time of their OpenSSL peers;
// 0x61 card packets validated and decoded at least 100,000 a second; byte
// stuffing and the analysis of stuffed frames at least 50 MB/s; fragments
// reassembled into their messages at least 50 MB/s. The two aims against
// OpenSSL's time are checked in every run, side by side (below); the
// speeds, and CBC's 0.8 of OpenSSL's rate (today 1.1: too narrow a margin
// for a loaded machine), are not.

#include <benchmark/benchmark.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "bench/time_ratio.h"
#include "platform/foundation/singleton.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/des.h"
#include "readers/first_vendor/link/dukpt_server.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/generic_ble_controller.h"

namespace {

using platform::bytes::Bytes;

Bytes patterned(std::size_t count) {
  Bytes out(count);
  std::uint32_t x = 0x12345678;
  for (auto& b : out) {
    x = x * 1664525 + 1013904223;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

void BM_Crc8(benchmark::State& state) {
  const Bytes data = patterned(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(GA_crc8(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc8)->Arg(64)->Arg(64 << 10);

// A card-data reply: a few dozen items of the sizes readers send, from
// one-byte flags to long enciphered tracks, repeated to the size asked.
Bytes cardDataTlv(std::size_t size) {
  const Bytes item1 = {0xC0, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes item2 = {0xDF, 0x21, 0x10};
  item2.resize(3 + 0x10, 0x55);
  Bytes item3 = {0xC8, 0x81, 0x80};
  item3.resize(3 + 0x80, 0xAA);
  const Bytes item4 = {0x9F, 0x02, 0x06, 0, 0, 0, 0, 1, 0};
  const Bytes item5 = {0xDA, 0x01, 0x01};
  const Bytes* items[] = {&item1, &item2, &item3, &item4, &item5};
  Bytes out;
  std::uint8_t tag = 0;
  while (out.size() < size) {
    for (const Bytes* item : items) {
      Bytes copy = *item;
      // Distinct tags keep the dictionary growing as with real replies.
      if (copy[0] == 0xDF) copy[1] = static_cast<std::uint8_t>(0x20 + (tag++ & 0x3F));
      out.insert(out.end(), copy.begin(), copy.end());
    }
  }
  return out;
}

void BM_TlvParse(benchmark::State& state) {
  const Bytes data = cardDataTlv(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto dict = GA_GenericAudioController::convertTlvUnsignedCharDataToDict(
        data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(dict);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_TlvParse)->Arg(512)->Arg(16 << 10);

const Bytes kTripleDesKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

void BM_TripleDesCbc_Link(benchmark::State& state) {
  const Bytes data = patterned(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Bytes out = GA_TripleDES_SC::encrypt_CBC(data, kTripleDesKey);
    if (out.size() != data.size()) std::abort();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TripleDesCbc_Link)->Arg(64)->Arg(4 << 10)->Arg(64 << 10);

// OpenSSL called directly: one context per call and an output buffer per
// call, as any one-shot caller needs.
void BM_TripleDesCbc_OpenSSL(benchmark::State& state) {
  const Bytes data = patterned(static_cast<std::size_t>(state.range(0)));
  const std::uint8_t iv[8] = {};
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(data.size() + 8);
    int written = 0;
    int tail = 0;
    if (EVP_EncryptInit_ex(ctx, EVP_des_ede_cbc(), nullptr, kTripleDesKey.data(), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
        EVP_EncryptUpdate(ctx, out.data(), &written, data.data(), static_cast<int>(data.size())) !=
            1 ||
        EVP_EncryptFinal_ex(ctx, out.data() + written, &tail) != 1)
      std::abort();
    out.resize(static_cast<std::size_t>(written + tail));
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TripleDesCbc_OpenSSL)->Arg(64)->Arg(4 << 10)->Arg(64 << 10);

// The aim of a triple-DES block under a prepared key and of a PIN key
// against their OpenSSL peers, within twice their time, is checked in
// every run (the brief one too), side by side (bench/time_ratio.h): today
// both take 0.9 to 1.1 times their peer's time.
constexpr double kOfOpenSslTimeAim = 2;

// One triple-DES block (three-key ECB) under a prepared key, and through
// the one-shot call that prepares the key each time, beside OpenSSL's
// des-ede3-ecb with a context made once and reused.
const Bytes kThreeKeys = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
                          0xAB, 0xCD, 0xEF, 0x01, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};

void BM_TripleDesBlock_Link(benchmark::State& state) {
  const GA_TripleDESKey key(kThreeKeys);
  Bytes block = patterned(8);
  for (auto _ : state) key.encryptBlock(block.data(), block.data());
  benchmark::DoNotOptimize(block);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TripleDesBlock_Link);

void BM_TripleDesBlock_LinkOneShot(benchmark::State& state) {
  Bytes block = patterned(8);
  for (auto _ : state) {
    block = GA_TripleDES_SC::encrypt(block, kThreeKeys);
    if (block.size() != 8) std::abort();
  }
  benchmark::DoNotOptimize(block);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TripleDesBlock_LinkOneShot);

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

void BM_TripleDesBlock_OpenSSL(benchmark::State& state) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr, kThreeKeys.data(),
                                 nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    std::abort();
  Bytes block = patterned(8);
  auto encrypt = [&] {
    std::uint8_t out[8];
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), out, &written, block.data(), 8) != 1 || written != 8)
      std::abort();
    std::copy(out, out + 8, block.begin());
  };
  for (auto _ : state) encrypt();
  benchmark::DoNotOptimize(block);
  state.SetItemsProcessed(state.iterations());
  // The aim against this peer, side by side.
  const GA_TripleDESKey key(kThreeKeys);
  Bytes ours = patterned(8);
  const double ratio = quickestTimeRatio(
      [&] {
        key.encryptBlock(ours.data(), ours.data());
        benchmark::DoNotOptimize(ours);
      },
      encrypt, 1000);
  checkTimeRatio(state, "link_of_openssl_time", ratio, kOfOpenSslTimeAim,
                 "a triple-DES block under a prepared key");
}
BENCHMARK(BM_TripleDesBlock_OpenSSL);

// PIN keys for the counters a reader goes through: 1 to 4096 in turn (a
// reader's counters have at most 10 bits set; these have up to 12).
Bytes benchKsn(std::uint32_t counter) {
  return {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, static_cast<std::uint8_t>(counter >> 8),
          static_cast<std::uint8_t>(counter)};
}

void BM_DukptPinKey(benchmark::State& state) {
  const Bytes bdk = kTripleDesKey;
  std::uint32_t counter = 0;
  for (auto _ : state) {
    counter = counter % 4096 + 1;
    Bytes key = GA_DUKPTServer::GetPinKeyVar(benchKsn(counter), bdk);
    if (key.size() != 16) std::abort();
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DukptPinKey);

// The same PIN keys computed as the standard writes them, on OpenSSL's
// single DES with a key schedule made for each key as it comes (the
// low-level calls are deprecated in OpenSSL 3, but they are the plain
// single DES the derivation is made of).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void desUnder(const std::uint8_t* key8, const std::uint8_t* in, std::uint8_t* out, int enc) {
  DES_cblock keyBlock;
  std::copy(key8, key8 + 8, keyBlock);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&keyBlock, &schedule);
  DES_cblock input;
  std::copy(in, in + 8, input);
  DES_cblock output;
  DES_ecb_encrypt(&input, &output, &schedule, enc);
  std::copy(output, output + 8, out);
}

// Triple DES (encrypt-decrypt-encrypt) of one block under K1 K2 K1.
void ansiTripleDes(const std::uint8_t* key16, const std::uint8_t* in, std::uint8_t* out) {
  desUnder(key16, in, out, DES_ENCRYPT);
  desUnder(key16 + 8, out, out, DES_DECRYPT);
  desUnder(key16, out, out, DES_ENCRYPT);
}

// One non-reversible key generation step of the key under the register.
void ansiNonReversible(const std::uint8_t* reg, std::uint8_t* key) {
  std::uint8_t next[16];
  std::uint8_t masked[16];
  for (int i = 0; i < 16; ++i) masked[i] = key[i] ^ (i % 8 < 4 ? 0xC0 : 0x00);
  for (const auto& [k, half] : {std::pair{key, next + 8}, std::pair{masked, next}}) {
    std::uint8_t crypto[8];
    for (int i = 0; i < 8; ++i) crypto[i] = reg[i] ^ k[8 + i];
    desUnder(k, crypto, half, DES_ENCRYPT);
    for (int i = 0; i < 8; ++i) half[i] ^= k[8 + i];
  }
  std::copy(next, next + 16, key);
}

std::array<std::uint8_t, 16> ansiPinKey(const Bytes& ksn, const Bytes& bdk) {
  std::uint8_t head[8];
  std::copy(ksn.begin(), ksn.begin() + 8, head);
  head[7] &= 0xE0;
  std::array<std::uint8_t, 16> key;
  std::uint8_t maskedBdk[16];
  for (int i = 0; i < 16; ++i) maskedBdk[i] = bdk[i] ^ (i % 8 < 4 ? 0xC0 : 0x00);
  ansiTripleDes(bdk.data(), head, key.data());
  ansiTripleDes(maskedBdk, head, key.data() + 8);
  std::uint8_t reg[8];
  std::copy(ksn.begin() + 2, ksn.end(), reg);
  const std::uint32_t counter = (reg[5] & 0x1Fu) << 16 | reg[6] << 8 | reg[7];
  reg[5] &= 0xE0;
  reg[6] = reg[7] = 0;
  for (std::uint32_t bit = 1u << 20; bit != 0; bit >>= 1) {
    if ((counter & bit) == 0) continue;
    reg[5] |= static_cast<std::uint8_t>(bit >> 16);
    reg[6] |= static_cast<std::uint8_t>(bit >> 8);
    reg[7] |= static_cast<std::uint8_t>(bit);
    ansiNonReversible(reg, key.data());
  }
  key[7] ^= 0xFF;
  key[15] ^= 0xFF;
  return key;
}

#pragma GCC diagnostic pop

void BM_DukptPinKey_OpenSSL(benchmark::State& state) {
  const Bytes bdk = kTripleDesKey;
  std::uint32_t counter = 0;
  for (auto _ : state) {
    counter = counter % 4096 + 1;
    auto key = ansiPinKey(benchKsn(counter), bdk);
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations());
  // Both computations agree, or the comparison means nothing.
  for (std::uint32_t c : {1u, 2u, 0x0FFFu}) {
    const auto key = ansiPinKey(benchKsn(c), bdk);
    if (GA_DUKPTServer::GetPinKeyVar(benchKsn(c), bdk) != Bytes(key.begin(), key.end()))
      std::abort();
  }
  // The aim against this peer, side by side, over the same counters.
  std::uint32_t ours = 0;
  std::uint32_t peers = 0;
  const double ratio = quickestTimeRatio(
      [&] {
        ours = ours % 4096 + 1;
        benchmark::DoNotOptimize(GA_DUKPTServer::GetPinKeyVar(benchKsn(ours), bdk));
      },
      [&] {
        peers = peers % 4096 + 1;
        benchmark::DoNotOptimize(ansiPinKey(benchKsn(peers), bdk));
      },
      20);
  checkTimeRatio(state, "link_of_openssl_time", ratio, kOfOpenSslTimeAim, "a PIN key");
}
BENCHMARK(BM_DukptPinKey_OpenSSL);

// ---- The hub ----

// The hub without audio: the card decoding and the Bluetooth receive paths
// are the same.
std::shared_ptr<GA_GenericAudioController> benchHub(int clientCode) {
  auto hub = GA_GenericBleController::sharedController();
  hub->setClientCode(clientCode);
  return hub;
}

// A swiper's 0x61 card packet: the final message in its 143-byte area, CRC.
Bytes format61Packet() {
  Bytes message = {0x61, 0x01, 0x00, 0x00, 24, 0x00, 4, 10, 19};
  const Bytes rest = patterned(24 + 4 + 10 + 19 + 4 + 8);
  message.insert(message.end(), rest.begin(), rest.end());
  Bytes packet = {0x61, static_cast<std::uint8_t>(message.size())};
  packet.insert(packet.end(), message.begin(), message.end());
  packet.resize(2 + 143, 0x00);
  packet.push_back(GA_crc8(packet));
  return packet;
}

void BM_Format61ValidateAndDecode(benchmark::State& state) {
  auto hub = benchHub(0);
  auto validator = hub->objValidateSignalResult();
  validator->setCmdSetDict({{"kFormatID_0x61", 0x61}});
  const Bytes packet = format61Packet();
  for (auto _ : state) {
    validator->validateSignalResult_C04(static_cast<int>(packet.size()), packet);
    auto card = hub->decodeTrackDataPacketFormat(validator->commandDataResult());
    if (!card || !card->contains("finalMessage")) std::abort();
    benchmark::DoNotOptimize(card);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Format61ValidateAndDecode);

void BM_ByteStuffing(benchmark::State& state) {
  const Bytes data = patterned(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(GA_GenericAudioController::byteStuffing(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ByteStuffing)->Arg(64 << 10);

// Payloads of stuffed C05 frames (legacy PIN pad, client code 7), 20 bytes
// each as Bluetooth LE carries them: the frames are found, unstuffed and
// validated.
void BM_StuffedFrameAnalysis(benchmark::State& state) {
  auto hub = benchHub(7);
  Bytes stream;
  for (int i = 0; i < 64; ++i) {
    Bytes frame = {0x10, 0x00, 0x00, 200};
    const Bytes payload = patterned(200);
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(GA_crc8(frame));
    const Bytes stuffed = GA_GenericAudioController::byteStuffing(frame);
    stream.insert(stream.end(), stuffed.begin(), stuffed.end());
  }
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += 20) {
      const std::size_t end = std::min(stream.size(), at + 20);
      hub->handleAnalyseByteStuffingDataForBT(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                                    stream.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    if (!hub->tempReceivedBTData().empty()) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_StuffedFrameAnalysis);

// C08 messages of 255 payload bytes in Bluetooth LE fragments of 80 (client
// code 11), delivered as notification payloads of 20 bytes: reassembled
// and validated.
void BM_C08FragmentReassembly(benchmark::State& state) {
  auto hub = benchHub(11);
  Bytes stream;
  for (int i = 0; i < 64; ++i) {
    Bytes frame = {0x01, 0x30, 0xFF};
    const Bytes payload = patterned(255);
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(GA_crc8(Bytes(frame.begin() + 1, frame.end())));
    for (const Bytes& fragment : GA_GenericAudioController::repackageForC08_BLE_Array(frame)) {
      stream.insert(stream.end(), fragment.begin(), fragment.end());
    }
  }
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += 20) {
      const std::size_t end = std::min(stream.size(), at + 20);
      hub->handleAnalyseByteStuffingData_C08(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                                   stream.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    if (!hub->tempReceivedBTData().empty() || !hub->tempReceivedLevel2_BTData().empty()) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_C08FragmentReassembly);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The hub and its services go while the threads' run loops still exist.
  platform::resetSingletons();
  return 0;
}
