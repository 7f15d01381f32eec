// The two modems against each other: what the phone's generator plays is
// heard by the simulated reader's listener, and what the reader's
// transmitter answers is decoded by the phone's decoder.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/notification_center.h"
#include "tests/readers/first_vendor/link/audio/audio_modem_support.h"
#include "tests/sim/first_vendor/phone_signal_listener.h"
#include "tests/sim/first_vendor/reader_transmitter.h"
#include "tests/support/orin_test.h"

namespace {

using audio_modem_test::Bytes;

class AudioModemTest : public OrinTest {};

TEST_F(AudioModemTest, TheReaderHearsEveryOutputHandlerAtItsBitRate) {
  struct Case {
    int callbackCode;
    double rate;
    int channel;  // the channel the data rides on
  };
  const Case cases[] = {
      {4, 4000, 0}, {4, 4000, 1}, {3, 3000, 0}, {3, 11025, 0}, {1, 3100, 0},
      {5, 3000, 1}, {6, 3150, 0}, {4, 4009, 0}, {3, 7350, 1},
  };
  const Bytes body = {0x10, 0x02, 0xA5, 0x5A, 0xFF, 0x00, 0x81, 0x7E};
  const Bytes frame = audio_modem_test::audioFrame(body);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "handler " << c.callbackCode << " at " << c.rate);
    AE1_CommandGenerator generator;
    generator.setAudioCallbackCode(c.callbackCode);
    generator.setCmdOutputFrequency(c.rate);
    const int length = audio_modem_test::waveLength(c.rate, frame.size());
    generator.GenerateTone_Command(frame, length);
    // The length counts left and right values together, so half of it is the number of frames. At
    // 4000 bit/s the 26 bytes are 208 bits of 11.025 samples, which gives 2293 frames and a length
    // of 4586. The 2048 extra frames, four cycles of 512, let the listener hear past the end.
    const auto stereo = audio_modem_test::playOutput(generator, length / 2 + 2048);

    sim::PhoneSignalListener listener(c.rate);
    sim::PhoneSignalListener::Heard heard;
    listener.listen(audio_modem_test::channelOf(stereo, c.channel), heard);
    // The listener gives back only what follows the marker, so the leading zeros and the 0x01 are
    // not expected here.
    Bytes expected = body;
    expected.push_back(0x00);  // the trailing byte is heard too
    // Fatal, because the next line reads the first frame.
    ASSERT_EQ(heard.frames.size(), 1u);
    EXPECT_EQ(platform::bytes::hexEncode(heard.frames[0], true), platform::bytes::hexEncode(expected, true));
  }
}

TEST_F(AudioModemTest, TheReaderHearsThePrefixToneBeforeTheFrame) {
  AE1_CommandGenerator generator;
  generator.setAudioCallbackCode(4);
  generator.setCmdOutputFrequency(4000);
  const Bytes frame = audio_modem_test::audioFrame({0x22, 0x01});
  const int length = audio_modem_test::waveLength(4000, frame.size());
  generator.GenerateTone_FreqAndCommand(1000, 0.1, frame, length);
  // The length covers the command alone, so the tone's 0.1 s x 44100 = 4410 frames are added to
  // it.
  const auto stereo = audio_modem_test::playOutput(generator, 4410 + length / 2 + 2048);

  sim::PhoneSignalListener listener(4000);
  sim::PhoneSignalListener::Heard heard;
  listener.listen(audio_modem_test::channelOf(stereo, 0), heard);
  ASSERT_EQ(heard.tones.size(), 1u);
  EXPECT_NEAR(heard.tones[0].frequency, 1000, 10);
  // The tolerance of 2 ms is two periods of the 1000 Hz tone.
  EXPECT_NEAR(heard.tones[0].seconds, 0.1, 0.002);
  ASSERT_EQ(heard.frames.size(), 1u);
  EXPECT_EQ(heard.frames[0], (Bytes{0x22, 0x01, 0x00}));
}

TEST_F(AudioModemTest, ThePhoneDecodesTheReadersAnswerAtEachReplyRate) {
  std::atomic<int> starts{0};
  std::atomic<int> ends{0};
  auto center = platform::NotificationCenter::defaultCenter();
  // Both callbacks refer to counters on this test's stack, so they must be removed before it
  // returns. The checks in the loop are therefore EXPECTs: a failing ASSERT would leave early and
  // skip the removal at the end.
  center->addObserver(this, kNotif_SignalStart_AE, [&](const platform::Notification&) { ++starts; });
  center->addObserver(this, kNotif_SignalEnd_AE, [&](const platform::Notification&) { ++ends; });

  const Bytes answer = {0x10, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0xE3, 0x00, 0xFF, 0x55};
  for (double rate : {2000.0, 4000.0, 7350.0}) {
    SCOPED_TRACE(rate);
    // The counters outlive each round, while the decoder is new for every rate.
    starts = 0;
    ends = 0;
    AE1_DecoderController decoder;
    decoder.SetDataRate(rate);
    decoder.setDecodeMethod_EndDetectBySlience();
    sim::TransmitOptions options;
    options.bitRate = rate;
    auto samples = sim::transmitManchester(answer, options).samples;
    samples.insert(samples.begin(), 2000, 0);
    // The end is detected by silence, so enough of it must follow the last bit at the slowest rate
    // too: at 2000 bit/s, 4000 samples are about 181 bits.
    samples.resize(samples.size() + 4000, 0);
    audio_modem_test::decode(decoder, samples);

    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(platform::bytes::hexEncode(decoder.getSignalResult(), true), platform::bytes::hexEncode(answer, true));
    // The first fetch took the only packet, so the silence around the answer produced none of its
    // own.
    EXPECT_TRUE(decoder.getSignalResult().empty());
  }
  center->removeObserver(this);
}

}  // namespace
