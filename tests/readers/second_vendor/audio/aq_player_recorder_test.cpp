// The audio-queue player and recorder on the simulated jack.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/audio/audio_session.h"
#include "readers/second_vendor/audio/aq_player.h"
#include "readers/second_vendor/audio/aq_recorder.h"
#include "readers/second_vendor/audio/tavro_modem.h"
#include "tests/support/orin_test.h"

namespace {

// Keeps the size of every buffer the phone played or captured.
class BufferSizes : public audio::JackDevice {
 public:
  // Each call adds one entry, so the list keeps the buffer boundaries and not just the total. Only
  // the latest rate is kept, so a test must read it before playing again at another rate.
  void hear(double rate, int, std::span<const std::int16_t> samples) override {
    std::lock_guard lock(mutex_);
    played_.push_back(samples.size());
    playedRate_ = rate;
  }
  void speak(double rate, std::span<std::int16_t> samples) override {
    std::lock_guard lock(mutex_);
    captured_.push_back(samples.size());
    capturedRate_ = rate;
    // The samples are overwritten with a constant because the recorder tests compare sizes and
    // rates and never the sound itself.
    for (auto& s : samples) s = 7;
  }
  // Returns a copy made under the lock, so the caller can compare or slice the list after the lock
  // is released.
  std::vector<std::size_t> played() const {
    std::lock_guard lock(mutex_);
    return played_;
  }
  std::vector<std::size_t> captured() const {
    std::lock_guard lock(mutex_);
    return captured_;
  }
  double playedRate() const {
    std::lock_guard lock(mutex_);
    return playedRate_;
  }
  double capturedRate() const {
    std::lock_guard lock(mutex_);
    return capturedRate_;
  }

 private:
  // Mutable so that the const getters can lock it too.
  mutable std::mutex mutex_;
  std::vector<std::size_t> played_, captured_;
  double playedRate_ = 0, capturedRate_ = 0;
};

class Receiver : public AQRecorderOwner {
 public:
  // The span is not kept, only its length, so nothing here depends on how long the recorder's
  // buffer stays valid.
  void receive(std::span<const std::int16_t> samples) override {
    std::lock_guard lock(mutex_);
    sizes_.push_back(samples.size());
  }
  std::vector<std::size_t> sizes() const {
    std::lock_guard lock(mutex_);
    return sizes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::size_t> sizes_;
};

class AQPlayerRecorderTest : public OrinTest {
 protected:
  // Plugs the recording device into the shared audio session before the test body runs, so the
  // queues a test starts play to it and capture from it.
  void SetUp() override { audio::AudioSession::sharedInstance()->plugIn(device); }

  // Builds real line samples by modulating a request frame in the given coding. If modulation
  // fails, the expectation is recorded and an empty vector comes back, so the caller still gets a
  // valid pointer.
  AQPlayer::Samples frameSamples(tavro::Coding coding) {
    tavro::Modulator modulator(coding);
    auto samples = modulator.modulate(tavro::requestFrame("000200030000", coding));
    EXPECT_TRUE(samples);
    return std::make_shared<const std::vector<std::int16_t>>(samples.value_or(std::vector<std::int16_t>{}));
  }

  std::shared_ptr<BufferSizes> device = std::make_shared<BufferSizes>();
  // The players and recorders in the first two tests read this through a lambda that captures the
  // fixture, so changing it also affects an object that already exists.
  bool fourK = false;
};

TEST_F(AQPlayerRecorderTest, SamplesPlayInBuffersOf735AndTheQueueStopsAfterTheLast) {
  AQPlayer player([this] { return fourK; });
  auto samples = std::make_shared<const std::vector<std::int16_t>>(3152, std::int16_t{1000});
  ASSERT_EQ(player.StartQueue(samples, 3152), audio::kNoErr);
  // 3152 samples at 16 kHz last about 0.2 s, so one second lets the queue run out and stop by
  // itself. The split is 4 x 735 = 2940, which leaves 212 for the last buffer.
  env.advance(1.0);
  EXPECT_EQ(device->played(), (std::vector<std::size_t>{735, 735, 735, 735, 212}));
  EXPECT_EQ(device->playedRate(), 16000);
  EXPECT_TRUE(player.finished());

  // A frame shorter than the three buffers plays whole too: the key serial
  // number's frame in the 4k coding, at 32 kHz.
  fourK = true;
  auto shorter = frameSamples(tavro::Coding::FourK);
  ASSERT_EQ(shorter->size(), 1688u);
  ASSERT_EQ(player.StartQueue(shorter, 1688), audio::kNoErr);
  env.advance(1.0);
  const auto played = device->played();
  // The device still holds the five buffers of the first run, so the comparison starts at the
  // sixth entry. Here 2 x 735 = 1470 leaves 218 of the 1688 samples.
  EXPECT_EQ(std::vector<std::size_t>(played.begin() + 5, played.end()), (std::vector<std::size_t>{735, 735, 218}));
  EXPECT_EQ(device->playedRate(), 32000);
}

TEST_F(AQPlayerRecorderTest, CaptureBuffersHoldATenthOfTwoSeconds) {
  struct Case {
    bool fourK;
    std::size_t samples;
    double rate;
  } cases[] = {{false, 1600, 8000}, {true, 6400, 32000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.samples);
    fourK = c.fourK;
    // Declared before the recorder, which is given its address, so it is destroyed after the
    // recorder.
    Receiver receiver;
    AQRecorder recorder([this] { return fourK; });
    recorder.StartRecord(&receiver);
    EXPECT_TRUE(recorder.running());
    // A buffer holds 0.2 s: 1600 samples at 8 kHz, 6400 at 32 kHz. Half a second therefore fills
    // two buffers and half of a third.
    env.advance(0.5);
    recorder.StopRecord();
    // Time runs on after the stop to show that neither the half-filled third buffer nor a later
    // one reaches the receiver.
    env.advance(0.5);
    EXPECT_EQ(receiver.sizes(), (std::vector<std::size_t>{c.samples, c.samples}));
    EXPECT_EQ(device->capturedRate(), c.rate);
    // The recorder counts one packet a sample here, so two buffers of 1600 samples make 3200
    // packets.
    EXPECT_EQ(recorder.packets(), static_cast<std::int64_t>(2 * c.samples));
    EXPECT_FALSE(recorder.running());
  }
}

TEST_F(AQPlayerRecorderTest, RecordBufferSizes) {
  AQRecorder recorder([] { return false; });
  // The result is in bytes, not samples: 8000 samples a second x 2 bytes x 0.2 s = 3200. The 32
  // kHz format gives four times that.
  EXPECT_EQ(recorder.ComputeRecordBufferSize(audio::StreamFormat::pcm16(8000, 1, false), 0.2), 3200u);
  EXPECT_EQ(recorder.ComputeRecordBufferSize(audio::StreamFormat::pcm16(32000, 1, false), 0.2), 12800u);
  // A format without bytes a frame takes the running queue's packets.
  Receiver receiver;
  // The queue must be running before the next size is asked for, because the format passed then
  // has no byte counts to calculate from.
  recorder.StartRecord(&receiver);
  audio::StreamFormat compressed = audio::StreamFormat::pcm16(8000, 1, false);
  compressed.bytesPerFrame = 0;
  compressed.bytesPerPacket = 0;
  EXPECT_EQ(recorder.ComputeRecordBufferSize(compressed, 0.2), 3200u);
  recorder.StopRecord();
}

TEST_F(AQPlayerRecorderTest, QueueFailuresLeaveThemOff) {
  // The failure is set on the class, not on one queue, and stays set until kNoErr is put back. It
  // has to be cleared before the next step, or the recorder would fail at the same call again.
  audio::AudioQueue::failCall(audio::AudioQueueCall::NewInput, -50);
  Receiver receiver;
  AQRecorder recorder([] { return false; });
  recorder.StartRecord(&receiver);
  EXPECT_FALSE(recorder.running());
  audio::AudioQueue::failCall(audio::AudioQueueCall::NewInput, audio::kNoErr);

  audio::AudioQueue::failCall(audio::AudioQueueCall::AllocateBuffer, -108);
  AQPlayer player([] { return false; });
  // The player hands the queue's own error code back to its caller, whereas the recorder shows its
  // failure only through running().
  EXPECT_EQ(player.StartQueue(frameSamples(tavro::Coding::Default), 3152), -108);
  // The same recorder is started again after its first failure. The queue itself can now be made,
  // so this start fails one step later, at the buffers.
  recorder.StartRecord(&receiver);
  EXPECT_FALSE(recorder.running());
  audio::AudioQueue::failCall(audio::AudioQueueCall::AllocateBuffer, audio::kNoErr);
  // Gives a queue that had started in spite of the error time to play or deliver something, which
  // the two checks below would then see.
  env.advance(1.0);
  EXPECT_TRUE(device->played().empty());
  EXPECT_TRUE(receiver.sizes().empty());
}

}  // namespace
