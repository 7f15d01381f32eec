/*
 * Runs audio queues against a fake device in the audio jack, with env.advance() letting the
 * sound's time pass. On the output side a queue plays the buffers it is given and the test
 * compares what the device heard; on the input side the queue fills buffers from what the device
 * speaks. A stream goes on as long as its callback enqueues the buffers again. The queue calls
 * back from another thread than the test's, so records shared with a callback lie behind a mutex.
 * The last test gathers the statuses of refused calls.
 */
#include "platform/audio/audio_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/audio_session.h"
#include "tests/platform/audio/jack_device_support.h"
#include "tests/support/orin_test.h"

namespace {

using audio::AudioQueue;
using audio::AudioQueueBuffer;

class AudioQueueTest : public OrinTest {
 protected:
  std::shared_ptr<audio::AudioSession> session = audio::AudioSession::sharedInstance();
  // Made here but plugged in by the tests themselves, so that a test can use a device of its own
  // instead.
  std::shared_ptr<jack_test::CountingDevice> device = std::make_shared<jack_test::CountingDevice>();
};

TEST_F(AudioQueueTest, AnOutputQueuePlaysItsBuffersInOrderAndStopsAtTheEnd) {
  session->plugIn(device);
  // 3152 samples in buffers of 735, refilled as each one comes back, the
  // queue told to stop at the end once the samples run out.
  std::vector<std::int16_t> samples(3152);
  // The values run from 1000 to 7302 and are all even, so halving them at volume 0.5 needs no
  // rounding.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(1000 + 2 * i);
  std::mutex mutex;
  std::size_t position = 0;
  std::vector<std::uint32_t> played;
  std::thread::id callbackThread;
  // Serves both as the queue's callback and for the first filling before the start. Once the
  // samples have run out it returns without enqueueing, so the buffers that still come back are
  // not played again.
  const auto fill = [&](AudioQueue& queue, AudioQueueBuffer* buffer) {
    std::lock_guard lock(mutex);
    callbackThread = std::this_thread::get_id();
    if (position >= samples.size()) return;
    // The last buffer is a short one: four times 735 is 2940, which leaves 212 of the 3152
    // samples.
    const std::size_t n = std::min<std::size_t>(735, samples.size() - position);
    std::memcpy(buffer->audioData, samples.data() + position, n * 2);
    buffer->audioDataByteSize = static_cast<std::uint32_t>(n * 2);
    position += n;
    played.push_back(buffer->audioDataByteSize / 2);
    queue.enqueueBuffer(buffer);
    // stop(false) lets the buffers already enqueued play to their end; an immediate stop would cut
    // off the tail that the comparison below expects.
    if (position >= samples.size()) queue.stop(false);
  };
  std::shared_ptr<AudioQueue> queue;
  ASSERT_EQ(AudioQueue::newOutput(audio::StreamFormat::pcm16(16000, 1, false), fill, queue), audio::kNoErr);
  for (int k = 0; k < 3; ++k) {
    AudioQueueBuffer* buffer = nullptr;
    // 1470 bytes hold 735 samples of two bytes. Three buffers are filled before the start, so one
    // can be refilled while the others wait to play.
    ASSERT_EQ(queue->allocateBuffer(1470, buffer), audio::kNoErr);
    fill(*queue, buffer);
  }
  ASSERT_EQ(queue->setVolume(0.5f), audio::kNoErr);
  ASSERT_EQ(queue->start(), audio::kNoErr);

  // 3152 samples at 16000 a second last 0.197 s, so the queue still runs at 0.1 s and has ended by
  // 0.3 s.
  env.advance(0.1);
  EXPECT_TRUE(queue->isRunning());
  env.advance(0.2);
  EXPECT_FALSE(queue->isRunning());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(played, (std::vector<std::uint32_t>{735, 735, 735, 735, 212}));
    // The first fillings stored the test's own thread, so this holds only when a later call from
    // the queue has overwritten it.
    EXPECT_NE(callbackThread, std::this_thread::get_id());
  }
  const auto heard = device->heard();
  ASSERT_EQ(heard.size(), samples.size());
  EXPECT_EQ(device->heardRate(), 16000);
  EXPECT_EQ(device->heardChannels(), 1);
  for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], samples[i] / 2) << i;
}

TEST_F(AudioQueueTest, AnInputQueueFillsItsBuffersFromTheJack) {
  session->plugIn(device);
  std::mutex mutex;
  std::vector<std::int16_t> captured;
  std::vector<std::uint32_t> packets;
  std::shared_ptr<AudioQueue> queue;
  ASSERT_EQ(AudioQueue::newInput(audio::StreamFormat::pcm16(8000, 1, false),
                                 [&](AudioQueue& q, AudioQueueBuffer* buffer, const audio::AudioTimeStamp&,
                                     std::uint32_t count) {
                                   std::lock_guard lock(mutex);
                                   const auto* s = static_cast<const std::int16_t*>(buffer->audioData);
                                   captured.insert(captured.end(), s, s + buffer->audioDataByteSize / 2);
                                   packets.push_back(count);
                                   // Without giving the buffer back, the three buffers would be
                                   // used up after 0.6 s and the capture would end short of 8000
                                   // samples.
                                   q.enqueueBuffer(buffer);
                                 },
                                 queue),
            audio::kNoErr);
  audio::StreamFormat actual;
  queue->streamFormat(actual);
  EXPECT_EQ(actual.sampleRate, 8000);
  std::uint32_t packetBytes = 0;
  EXPECT_EQ(queue->maximumPacketSize(packetBytes), audio::kNoErr);
  EXPECT_EQ(packetBytes, 2u) << "one 16-bit mono frame a packet";
  for (int k = 0; k < 3; ++k) {
    AudioQueueBuffer* buffer = nullptr;
    // 3200 bytes are 1600 samples, or 0.2 s at 8000 a second, so one second fills exactly five
    // buffers.
    ASSERT_EQ(queue->allocateBuffer(3200, buffer), audio::kNoErr);
    queue->enqueueBuffer(buffer);
  }
  queue->start();
  env.advance(1.0);
  // The immediate stop is followed by another second, in which a queue that went on capturing
  // would add buffers and break the counts below.
  queue->stop(true);
  env.advance(1.0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(packets, (std::vector<std::uint32_t>{1600, 1600, 1600, 1600, 1600}));
  ASSERT_EQ(captured.size(), 8000u);
  // The device speaks a count that starts at 1, so a lost, repeated or misplaced sample shows at
  // its index.
  for (std::size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(captured[i], static_cast<std::int16_t>(i + 1));
  EXPECT_EQ(device->spokenRate(), 8000);
}

// Tells when each buffer it hears or speaks sounds on the clock.
class TimedDevice : public audio::JackDevice {
 public:
  // The queue has to use the calls that carry a start time; either of the two plain ones fails the
  // test.
  void hear(double, int, std::span<const std::int16_t>) override { ADD_FAILURE() << "heard without its time"; }
  void speak(double, std::span<std::int16_t>) override { ADD_FAILURE() << "spoke without its time"; }
  void hearAt(double start, double, int, std::span<const std::int16_t>) override {
    std::lock_guard lock(mutex_);
    heard_.push_back(start);
  }
  void speakAt(double start, double, std::span<std::int16_t>) override {
    std::lock_guard lock(mutex_);
    spoken_.push_back(start);
  }
  std::vector<double> heard() const {
    // The list is copied under the lock, so the caller can go through it while the queue's thread
    // may still add to the original.
    std::lock_guard lock(mutex_);
    return heard_;
  }
  std::vector<double> spoken() const {
    std::lock_guard lock(mutex_);
    return spoken_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<double> heard_, spoken_;
};

TEST_F(AudioQueueTest, TheJackIsToldWhereEachBufferLiesOnTheClock) {
  auto timed = std::make_shared<TimedDevice>();
  session->plugIn(timed);
  // Starts are measured from here, as the test clock need not begin at zero.
  const double t0 = env.now();
  std::shared_ptr<AudioQueue> input;
  ASSERT_EQ(AudioQueue::newInput(audio::StreamFormat::pcm16(8000, 1, false),
                                 [](AudioQueue& q, AudioQueueBuffer* buffer, const audio::AudioTimeStamp&,
                                    std::uint32_t) { q.enqueueBuffer(buffer); },
                                 input),
            audio::kNoErr);
  for (int k = 0; k < 2; ++k) {
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(input->allocateBuffer(3200, buffer), audio::kNoErr);
    input->enqueueBuffer(buffer);
  }
  input->start();
  std::shared_ptr<AudioQueue> output;
  ASSERT_EQ(AudioQueue::newOutput(audio::StreamFormat::pcm16(16000, 1, false),
                                  [](AudioQueue&, AudioQueueBuffer*) {}, output),
            audio::kNoErr);
  // The output starts 0.1 s after the input, so its first buffer is expected at 100000
  // microseconds. Each buffer holds 800 samples, 0.05 s at 16000 a second, which puts the second
  // at 150000.
  env.advance(0.1);
  for (int k = 0; k < 2; ++k) {
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(output->allocateBuffer(1600, buffer), audio::kNoErr);
    buffer->audioDataByteSize = 1600;
    output->enqueueBuffer(buffer);
  }
  output->start();
  // This brings the clock to 0.65 s. Captures begin at 0, 0.2 and 0.4 s; one begun at 0.6 s would
  // end only at 0.8 s, after the stop, and is not expected.
  env.advance(0.55);
  input->stop(true);
  // Captured buffers of 0.2 s back to back from the start; played ones of
  // 0.05 s from when the output started.
  const auto since = [t0](const std::vector<double>& starts) {
    std::vector<long> micros;
    // Rounding to whole microseconds keeps floating-point error out of the exact comparison.
    for (double start : starts) micros.push_back(std::lround((start - t0) * 1e6));
    return micros;
  };
  EXPECT_EQ(since(timed->spoken()), (std::vector<long>{0, 200000, 400000}));
  EXPECT_EQ(since(timed->heard()), (std::vector<long>{100000, 150000}));
}

TEST_F(AudioQueueTest, Refusals) {
  std::shared_ptr<AudioQueue> queue;
  const auto nothing = [](AudioQueue&, AudioQueueBuffer*) {};
  EXPECT_EQ(AudioQueue::newOutput(audio::StreamFormat::pcm16(11025, 1, false), nothing, queue),
            audio::kAudioFormatUnsupportedDataFormatError);
  // A status set this way is returned by the named call until kNoErr clears it, as the next
  // creation shows.
  AudioQueue::failCall(audio::AudioQueueCall::NewOutput, -1);
  EXPECT_EQ(AudioQueue::newOutput(audio::StreamFormat::pcm16(32000, 1, false), nothing, queue), -1);
  AudioQueue::failCall(audio::AudioQueueCall::NewOutput, audio::kNoErr);
  ASSERT_EQ(AudioQueue::newOutput(audio::StreamFormat::pcm16(32000, 1, false), nothing, queue), audio::kNoErr);

  AudioQueueBuffer* buffer = nullptr;
  ASSERT_EQ(queue->allocateBuffer(64, buffer), audio::kNoErr);
  // The buffer was allocated but its audioDataByteSize was never set, so there is nothing in it to
  // play.
  EXPECT_EQ(queue->enqueueBuffer(buffer), audio::kAudioQueueErr_BufferEmpty);
  AudioQueueBuffer stranger;
  // Only buffers that the queue allocated itself are accepted, and this one lives on the test's
  // stack.
  EXPECT_EQ(queue->enqueueBuffer(&stranger), audio::kAudioQueueErr_InvalidBuffer);
  EXPECT_EQ(queue->setVolume(1.5f), audio::kAudioQueueErr_InvalidParameter);
  AudioQueue::failCall(audio::AudioQueueCall::AllocateBuffer, -2);
  EXPECT_EQ(queue->allocateBuffer(64, buffer), -2);
  EXPECT_EQ(queue->dispose(true), audio::kNoErr);
  // The shared pointer keeps the object alive after dispose(), so a late call gets a status back.
  EXPECT_EQ(queue->start(), audio::kAudioQueueErr_DisposalPending);
}

}  // namespace
