// The EMV controller's TLV command data: building a command body of twenty
// items from their hex-text values, and walking the items of a reader
// reply of about 1 KiB in place beside OpenSSL's ASN1_get_object over the
// same bytes (and, for scale, the hub's conversion of the reply into a
// dictionary of hex texts).
//
// Also the receive side: checking a reader's check-card result of about
// 1 KiB and decoding its card data, and joining a reply of 16 blocks.
//
// Targets: at least 100,000 bodies built a second on one core; the walk in
// place within twice the time of ASN1_get_object; at least 100,000
// check-card results checked and decoded a second; blocks joined at 100
// MB/s or more. The walk's aim against ASN1_get_object is checked in every
// run, with a margin (below); the others are speeds, which a brief run on
// a shared machine does not measure reliably.

#include <benchmark/benchmark.h>
#include <openssl/asn1.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/time_ratio.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/emv/emv_reply_blocks.h"
#include "readers/first_vendor/emv/emv_tlv.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/hex_text.h"

namespace {

using platform::bytes::Bytes;

// Twenty items as a transaction start carries them: tags and hex values.
std::vector<std::pair<std::string, std::string>> emvBenchItems() {
  std::vector<std::pair<std::string, std::string>> items;
  const char* tags[] = {"9F02", "9F03", "5F2A", "5F36", "9C",   "DF20", "DF21", "DF04", "DF60", "DF61",
                        "DF62", "DF63", "DF64", "DF65", "DF66", "DF67", "DF68", "DF32", "DF0E", "DF23"};
  const char* values[] = {"000000002550", "000000000000", "0156", "02", "00",
                          "01",           "4F524445523030303132333435", "240506100000", "003C", "003C",
                          "001E", "001E", "001E", "001E", "001E", "003C", "001E",
                          "0000000000000000000000000000000000000000000000000000000000000000", "03", "01"};
  for (int i = 0; i < 20; ++i) items.emplace_back(tags[i], values[i]);
  return items;
}

void BM_EmvBuildTwentyItemBody(benchmark::State& state) {
  const auto items = emvBenchItems();
  for (auto _ : state) {
    Bytes body;
    for (const auto& [tag, value] : items) {
      emv_tlv::appendItem(body, first_vendor_link::hexTextToBytes(tag), first_vendor_link::hexTextToBytes(value));
    }
    benchmark::DoNotOptimize(body.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmvBuildTwentyItemBody);

// A reply body of about 1 KiB: card data items of a check-card result.
Bytes emvBenchReplyBody() {
  Bytes body;
  const std::pair<Bytes, std::size_t> items[] = {
      {{0xDF, 0x50}, 1},  {{0xC4}, 19},       {{0xD4}, 1},        {{0xCD}, 2},
      {{0xD1}, 80},       {{0xD2}, 112},      {{0xC7}, 10},       {{0xD0}, 96},
      {{0xDF, 0x0E}, 1},  {{0xDF, 0x07}, 10}, {{0xC9}, 24},       {{0xDF, 0x1C}, 300},
      {{0xDF, 0x3B}, 200}, {{0x5F, 0x2A}, 2},  {{0x9F, 0x02}, 6},  {{0xDC}, 8},
  };
  std::uint8_t x = 1;
  for (const auto& [tag, length] : items) {
    Bytes value(length);
    for (auto& b : value) b = x++;
    emv_tlv::appendItem(body, tag, value);
  }
  return body;
}

void BM_EmvWalkReplyItems(benchmark::State& state) {
  const Bytes body = emvBenchReplyBody();
  for (auto _ : state) {
    auto dict = GA_GenericAudioController::convertTlvDataToDict(body);
    benchmark::DoNotOptimize(dict);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_EmvWalkReplyItems);

// The items visited in place: their count.
int emvWalkInPlace(const Bytes& body) {
  int items = 0;
  emv_tlv::walk(body, [&](platform::bytes::ByteView, platform::bytes::ByteView) { ++items; });
  return items;
}

// The same items visited by ASN1_get_object.
int asn1Walk(const Bytes& body) {
  const unsigned char* p = body.data();
  long left = static_cast<long>(body.size());
  int items = 0;
  while (left > 0) {
    long length = 0;
    int tag = 0;
    int xclass = 0;
    const unsigned char* start = p;
    const int ret = ASN1_get_object(&p, &length, &tag, &xclass, left);
    if (ret & 0x80) break;
    p += length;
    left -= static_cast<long>(p - start);
    ++items;
  }
  return items;
}

// The aim of the walk in place, within twice the time of ASN1_get_object,
// is checked in every run (the brief one too), side by side
// (bench/time_ratio.h): today the walk in place takes about a third of
// ASN1_get_object's time, so only a walk about six times slower fails.
constexpr double kWalkInPlaceAim = 2;

// The same items visited in place, as ASN1_get_object does below.
void BM_EmvWalkReplyItemsInPlace(benchmark::State& state) {
  const Bytes body = emvBenchReplyBody();
  for (auto _ : state) benchmark::DoNotOptimize(emvWalkInPlace(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  const double ratio = quickestTimeRatio([&] { benchmark::DoNotOptimize(emvWalkInPlace(body)); },
                                         [&] { benchmark::DoNotOptimize(asn1Walk(body)); });
  checkTimeRatio(state, "of_asn1_time", ratio, kWalkInPlaceAim, "the walk in place");
}
BENCHMARK(BM_EmvWalkReplyItemsInPlace);

void BM_Asn1WalkReplyItems(benchmark::State& state) {
  const Bytes body = emvBenchReplyBody();
  for (auto _ : state) benchmark::DoNotOptimize(asn1Walk(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Asn1WalkReplyItems);

// The reply as the reader sends it: ID 0102, status, length, body, CRC-8.
Bytes emvBenchCheckCardResult() {
  const Bytes body = emvBenchReplyBody();
  Bytes api(body.size() + 6);
  api[0] = 0x01;
  api[1] = 0x02;
  api[3] = static_cast<std::uint8_t>(body.size() >> 8);
  api[4] = static_cast<std::uint8_t>(body.size());
  std::copy(body.begin(), body.end(), api.begin() + 5);
  api.back() = GA_GenericAudioController::CalculateCrc8(platform::bytes::ByteView(api.data(), api.size() - 1));
  return api;
}

void BM_EmvValidateAndDecodeCheckCardResult(benchmark::State& state) {
  auto controller = EmvDeviceController::sharedController();
  const Bytes api = emvBenchCheckCardResult();
  for (auto _ : state) {
    const platform::Value command = controller->validateChannelData(api);
    const auto tags = GA_GenericAudioController::convertTlvDataToDict(command["apiCommandData"].get_binary());
    platform::Value card = controller->decodeCheckCardData(tags);
    benchmark::DoNotOptimize(card);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * api.size()));
}
BENCHMARK(BM_EmvValidateAndDecodeCheckCardResult);

void BM_EmvJoinSixteenBlockReply(benchmark::State& state) {
  std::vector<Bytes> blocks(16, Bytes(1024));
  std::uint8_t x = 0;
  for (auto& block : blocks) {
    for (auto& b : block) b = x++;
  }
  for (auto _ : state) {
    platform::Value received = platform::Value::object();
    EmvReplyBlockResult result;
    for (int i = 0; i < 16; ++i) result = emvAcceptReplyBlock(received, i, 15, blocks[static_cast<std::size_t>(i)]);
    benchmark::DoNotOptimize(result.joined.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 16 * 1024));
}
BENCHMARK(BM_EmvJoinSixteenBlockReply);

}  // namespace

BENCHMARK_MAIN();
