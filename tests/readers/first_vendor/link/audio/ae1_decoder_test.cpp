/*
 * Tests the decoding of the reader's Manchester signal at three depths: single samples into the
 * real-time decoder, whole transmissions in buffers through its controller, and the packet store
 * alone between two threads. Samples are either level runs made by hand or the simulated
 * transmitter's output with silence around it. A finished packet shows up twice, as an end
 * notification that the fixture counts and as bytes that a fetch takes out, oldest first. Data
 * rate, end detection and batch mode are set before the samples they apply to.
 */
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "tests/readers/first_vendor/link/audio/audio_modem_support.h"
#include "tests/sim/first_vendor/reader_transmitter.h"
#include "tests/support/orin_test.h"

namespace {

using audio_modem_test::Bytes;

// Alternating levels: a first run from silence, then runs of the given
// lengths, starting high.
std::vector<std::int16_t> levelRuns(const std::vector<int>& runs, std::int16_t amplitude = 10000) {
  std::vector<std::int16_t> samples(20, 0);
  std::int16_t level = amplitude;
  for (int length : runs) {
    samples.insert(samples.end(), static_cast<std::size_t>(length), level);
    level = static_cast<std::int16_t>(-level);
  }
  return samples;
}

// Goes past the controller and its buffers, so a test can read the decoder's state right after the
// last sample.
void feed(AE1_ManchesterRealTimeDecoder& decoder, const std::vector<std::int16_t>& samples) {
  for (std::int16_t s : samples) decoder.InputSample(s);
}

// The decoder moves on only as samples arrive, so the silence behind the answer has to be part of
// the stream. At 2000 bit/s a bit is 22.05 samples, and 2000 zeros last about 90 bits.
std::vector<std::int16_t> answerSamples(const Bytes& bytes, double rate, int gapAfterBit = -1) {
  sim::TransmitOptions options;
  options.bitRate = rate;
  options.gapAfterBit = gapAfterBit;
  auto samples = sim::transmitManchester(bytes, options).samples;
  samples.insert(samples.begin(), 1000, 0);
  samples.resize(samples.size() + 2000, 0);
  return samples;
}

class AE1DecoderTest : public OrinTest {
 protected:
  void SetUp() override {
    auto center = platform::NotificationCenter::defaultCenter();
    // The callback holds `this`, so TearDown has to remove it before the fixture goes. It counts
    // ends without asking which decoder they came from.
    center->addObserver(this, kNotif_SignalEnd_AE, [this](const platform::Notification&) { ++ends; });
  }
  void TearDown() override { platform::NotificationCenter::defaultCenter()->removeObserver(this); }
  std::atomic<int> ends{0};
};

TEST_F(AE1DecoderTest, TwoHalfBitIntervalsMakeAPreambleAndFortyEightEdgesAStartBit) {
  // At 4000 bit/s (T = 11.025) the pair 5, 6 is one bit period; 5, 12 is not.
  const struct {
    int p;
    int i;
    AE1_ManchesterStateEnum state;
  } pairs[] = {{5, 6, kAE1_ManchesterStatePreamble}, {5, 12, kAE1_ManchesterStateIdle}};
  for (const auto& c : pairs) {
    AE1_ManchesterRealTimeDecoder decoder;
    decoder.SetDataRate(4000);
    // A run's length is known only at the edge that ends it, so the closing run of 30 is what
    // completes the second interval. 5 + 6 = 11 is close to T, while 5 + 12 = 17 is about one and
    // a half T.
    feed(decoder, levelRuns({40, c.p, c.i, 30}));
    EXPECT_EQ(decoder.GetState(), c.state) << c.p << ", " << c.i;
  }

  // At 7350 bit/s (T = 6): half-bit runs, then a half-bit and a whole bit
  // (the start bit). The decoder counts preamble edges as the filter lets
  // it; whatever the count, 48 accept the start bit and 47 do not.
  bool seen47 = false;
  bool seen48 = false;
  for (int halves = 45; halves <= 60; ++halves) {
    AE1_ManchesterRealTimeDecoder decoder;
    decoder.SetDataRate(7350);
    decoder.SetEndDetectingMethod(kAE1_ManchesterStateEndDetectByLength);
    std::vector<int> runs = {40};
    runs.insert(runs.end(), static_cast<std::size_t>(halves), 3);
    runs.push_back(6);
    runs.push_back(20);
    feed(decoder, levelRuns(runs));
    const std::uint32_t count = decoder.preambleCount();  // as the start bit came
    seen47 = seen47 || count == 47;
    seen48 = seen48 || count == 48;
    EXPECT_EQ(decoder.GetState(), count >= 48 ? kAE1_ManchesterStateReceiving : kAE1_ManchesterStateIdle)
        << count << " preamble edges";
  }
  // Without this the sweep could pass while missing both sides of the limit, since the count is
  // not simply the number of runs fed in.
  EXPECT_TRUE(seen47 && seen48);
}

TEST_F(AE1DecoderTest, ByLengthThePacketKindTellsWhereItEnds) {
  const struct {
    Bytes header;
    std::size_t length;  // 0: dropped
  } cases[] = {
      {{0x55, 0x01, 0x10, 0x00, 0x07, 0x08}, 22},  // 6 + 16
      {{0x16, 0x05, 0x00, 0x09}, 9},               // 4 + 5
      {{0xF1, 0x02, 0x33}, 5},                     // 3 + 2
      {{0x30, 0x05, 0x00, 0x09}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.header[0]));
    // The counter belongs to the fixture and would otherwise carry over from the case before.
    ends = 0;
    AE1_DecoderController decoder;
    decoder.SetDataRate(4000);
    Bytes bytes = c.header;
    // With 30 more bytes every transmission is longer than the packet expected (36 bytes against
    // 22 in the first case), so the cut comes from the header and not from the signal running out.
    for (int k = 0; k < 30; ++k) bytes.push_back(static_cast<std::uint8_t>(0xA0 + k));
    audio_modem_test::decode(decoder, answerSamples(bytes, 4000));
    if (c.length == 0) {
      EXPECT_EQ(ends, 0);
      EXPECT_TRUE(decoder.getSignalResult().empty());
      continue;
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(decoder.getSignalResult(), Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.length)));
  }
}

TEST_F(AE1DecoderTest, BySilenceAGapEndsThePacketWithTheBytesSoFar) {
  AE1_DecoderController decoder;
  decoder.SetDataRate(2000);
  decoder.setDecodeMethod_EndDetectBySlience();
  const Bytes bytes = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  // Bit 27 is three whole bytes and three bits, so the gap falls inside the fourth byte, which is
  // then left out of the packet.
  audio_modem_test::decode(decoder, answerSamples(bytes, 2000, 8 * 3 + 3));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(decoder.getSignalResult(), (Bytes{0x10, 0x20, 0x30}));
  // The bytes sent after the gap must not turn into a second packet.
  EXPECT_TRUE(decoder.getSignalResult().empty());
}

TEST_F(AE1DecoderTest, BatchModeTakesStartBitsWithoutAPreambleForItsCount) {
  AE1_DecoderController decoder;
  decoder.SetDataRate(4000);
  decoder.setDecodeMethod_EndDetectBySlience();
  decoder.setBatchMode(2);
  // Twelve Manchester bits have at most 24 edges, half of the 48 that a start bit normally needs
  // before it.
  const auto shortPreamble = [](const Bytes& bytes) {
    sim::TransmitOptions options;
    options.bitRate = 4000;
    options.preambleBits = 12;
    auto samples = sim::transmitManchester(bytes, options).samples;
    samples.insert(samples.begin(), 1000, 0);
    samples.resize(samples.size() + 2000, 0);
    return samples;
  };
  // A whole preamble arms the batch: two more start bits come without one.
  audio_modem_test::decode(decoder, answerSamples({0x01}, 4000));
  EXPECT_EQ(decoder.realtimeDecoder().batchFlag(), 2);
  EXPECT_EQ(decoder.realtimeDecoder().batchCount(), 1);
  audio_modem_test::decode(decoder, shortPreamble({0x02}));
  EXPECT_EQ(decoder.getSignalResult(), Bytes{0x01});
  EXPECT_EQ(decoder.getSignalResult(), Bytes{0x02});
  EXPECT_EQ(decoder.realtimeDecoder().batchCount(), 0);

  // Without batch mode, a short preamble is no preamble.
  decoder.setBatchMode(0);
  audio_modem_test::decode(decoder, shortPreamble({0x03}));
  EXPECT_EQ(decoder.realtimeDecoder().batchFlag(), 0);
  EXPECT_TRUE(decoder.getSignalResult().empty());
}

TEST_F(AE1DecoderTest, AFourthUnreadPacketDropsTheOldestAndNoFetchComesBackEmpty) {
  AE1_DecoderController decoder;
  decoder.SetDataRate(7350);
  decoder.setDecodeMethod_EndDetectBySlience();
  // The message is looked for on stderr, so logging is on at Error level just while the four
  // packets are decoded.
  platform::setLogLevel(platform::LogLevel::Error);
  testing::internal::CaptureStderr();
  for (std::uint8_t k = 1; k <= 4; ++k) audio_modem_test::decode(decoder, answerSamples({k, k, k}, 7350));
  const std::string log = testing::internal::GetCapturedStderr();
  platform::setLogLevel(platform::LogLevel::Off);
  // The dropped packet was announced too: four ends, but only three packets left to fetch.
  EXPECT_EQ(ends, 4);
  EXPECT_NE(log.find("ERROR - AE index out of range 1"), std::string::npos);
  EXPECT_EQ(decoder.unreadPacketCount(), 3);
  for (std::uint8_t k = 2; k <= 4; ++k) EXPECT_EQ(decoder.getSignalResult(), (Bytes{k, k, k}));
  EXPECT_TRUE(decoder.getSignalResult().empty());
}

TEST_F(AE1DecoderTest, ThePacketStoreHandsOverWholePacketsBetweenThreads) {
  // Packet k: its number in two bytes, then bytes counting on from it; its
  // length follows from k. A torn packet would break one of these.
  AE1_PacketStore store;
  constexpr int kPackets = 20000;
  // Lengths run from 3 to 99, so the two number bytes are always there with at least one more to
  // check. Packet 20000 has 20000 % 97 + 3 = 21 bytes: 0x4E, 0x20, then 0x22 and upwards.
  const auto lengthOf = [](int k) { return k % 97 + 3; };
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int k = 1; k <= kPackets; ++k) {
      std::uint8_t* out = store.writeBuffer();
      out[0] = static_cast<std::uint8_t>(k >> 8);
      out[1] = static_cast<std::uint8_t>(k);
      for (int i = 2; i < lengthOf(k); ++i) out[i] = static_cast<std::uint8_t>(k + i);
      store.commit(lengthOf(k));
    }
    done = true;
  });
  int fetched = 0;
  int last = 0;
  bool whole = true;
  bool ordered = true;
  // The order of the two checks matters: `done` is set after the last commit, so once it reads
  // true, unread() covers all that is still to come.
  while (!done.load() || store.unread() > 0) {
    const Bytes packet = store.fetch();
    if (packet.empty()) continue;
    ++fetched;
    const int k = (packet[0] << 8) | packet[1];
    whole = whole && static_cast<int>(packet.size()) == lengthOf(k);
    for (std::size_t i = 2; i < packet.size(); ++i) whole = whole && packet[i] == static_cast<std::uint8_t>(k + i);
    // Numbers may skip, because the producer does not wait for the reader and old packets can be
    // dropped, but they must never repeat or go back.
    ordered = ordered && k > last;
    last = k;
  }
  producer.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(ordered);
  EXPECT_GT(fetched, 0);
  // However many were skipped, the newest packet must survive.
  EXPECT_EQ(last, kPackets);
}

}  // namespace
