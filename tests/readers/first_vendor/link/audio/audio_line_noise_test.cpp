// The phone's audio receiver on a poor line: each of the first vendor's
// audio readers answers through white noise on every sample (the line is
// never silent, not even between answers) at 15 dB below the answers'
// level, with its clock running 2 % fast or slow. The receiver is set up as the
// link-layer hub sets it up for the reader, and every answer must come out
// whole, in one packet, with nothing made of the noise beside it. The
// noise is seeded: the same line every run.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/readers/first_vendor/link/audio/audio_modem_support.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/support/orin_test.h"

namespace {

using audio_modem_test::Bytes;

constexpr double kNoiseLineRate = 44100.0;
constexpr std::uint32_t kNoiseCycle = 512;  // samples the unit hands over at a time

struct NoisyReader {
  const char* name;
  sim::AudioLinkReader::Link link;
  // The receiver's data rates for this reader's client code: one decoder,
  // or two decoding side by side.
  std::vector<double> rates;
};

class AudioLineNoiseTest : public OrinTest {
 protected:
  // Plays `frames` answers of 6 to 40 random bytes through the noisy line
  // and returns the packets (hex) the receiver gave back after each.
  static std::vector<std::vector<std::string>> playThroughNoise(const NoisyReader& r, double drift, int frames,
                                             std::vector<std::string>& sent) {
    sim::AudioLinkReader reader(r.link);
    sim::AudioLinkReader::Faults faults;
    faults.snrDb = 15;
    faults.drift = drift;
    faults.noiseSeed = 10;
    reader.setFaults(faults);
    std::vector<std::unique_ptr<AE1_DecoderController>> decoders;
    for (double rate : r.rates) {
      auto decoder = std::make_unique<AE1_DecoderController>();
      decoder->SetDataRate(rate);
      decoder->setDecodeMethod_EndDetectBySlience();
      decoders.push_back(std::move(decoder));
    }
    std::vector<std::int16_t> buffer(kNoiseCycle);
    const auto play = [&] {
      reader.speak(kNoiseLineRate, buffer);
      for (auto& decoder : decoders) audio_modem_test::decode(*decoder, buffer);
    };
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> length(6, 40);
    std::vector<std::vector<std::string>> heard;
    // Noise alone first, as when the reader is plugged in.
    for (int k = 0; k < 8; ++k) play();
    for (int f = 0; f < frames; ++f) {
      Bytes frame(static_cast<std::size_t>(length(random)));
      for (auto& b : frame) b = static_cast<std::uint8_t>(random());
      sent.push_back(platform::bytes::hexEncode(frame, true));
      reader.answer(frame);
      while (reader.isAnswering()) play();
      // The line after the answer: noise for 35 ms, many times the
      // receiver's wait for the end of a packet.
      for (int k = 0; k < 3; ++k) play();
      std::vector<std::string>& packets = heard.emplace_back();
      for (auto& decoder : decoders) {
        for (Bytes got = decoder->getSignalResult(); !got.empty(); got = decoder->getSignalResult()) {
          packets.push_back(platform::bytes::hexEncode(got, true));
        }
      }
    }
    return heard;
  }
};

TEST_F(AudioLineNoiseTest, EveryReadersAnswersComeThroughNoiseAndClockDrift) {
  const NoisyReader readers[] = {
      {"audio swiper", sim::SwiperReader::swiperLink(), {2000}},
      {"old EMV audio reader", sim::OldAudioReader::oldAudioLink(4000), {7350, 4000}},
      {"old EMV audio reader at its high rate", sim::OldAudioReader::oldAudioLink(7350), {7350, 4000}},
      {"EMV audio reader", sim::EmvAudioReader::emvLink(), {7350, 4000}},
  };
  constexpr int kFrames = 100;
  for (const NoisyReader& r : readers) {
    for (double drift : {0.02, -0.02}) {
      SCOPED_TRACE(testing::Message() << r.name << ", clock " << (drift > 0 ? "+2 %" : "-2 %"));
      std::vector<std::string> sent;
      const std::vector<std::vector<std::string>> heard = playThroughNoise(r, drift, kFrames, sent);
      // One packet per answer. The line goes on after the answer's last
      // bit, so the packet may carry a byte or two of noise behind it: the
      // frame formats' own lengths leave those aside.
      int wrong = 0;
      for (int f = 0; f < kFrames; ++f) {
        const std::vector<std::string>& packets = heard[f];
        if (packets.size() == 1 && packets[0].starts_with(sent[f])) continue;
        if (++wrong <= 3) {
          ADD_FAILURE() << "answer " << f << " " << sent[f] << " came out as " << testing::PrintToString(packets);
        }
      }
      EXPECT_EQ(wrong, 0) << "answers not received whole, of " << kFrames;
    }
  }
}

}  // namespace
