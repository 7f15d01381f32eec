/*
 * Runs the remote I/O unit against a simulated headset jack and checks its cycles, samples,
 * threads and status codes. In the echo setup the callback pulls the microphone through render and
 * writes it to the output buffer, so the numbers the device speaks come back to its own hear.
 * Cycles happen as the environment's clock is advanced, and what the callback records is shared
 * with the test body under the fixture's mutex.
 */
#include "platform/audio/remote_io_unit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/audio/audio_session.h"
#include "tests/platform/audio/jack_device_support.h"
#include "tests/support/orin_test.h"

namespace {

using audio::RemoteIOUnit;

class RemoteIOUnitTest : public OrinTest {
 protected:
  // A unit with input on, big-endian stereo out, mono in, and a callback
  // that renders the microphone and sends each sample back on the left
  // channel, its negation on the right.
  std::shared_ptr<RemoteIOUnit> echoUnit() {
    std::shared_ptr<RemoteIOUnit> unit;
    EXPECT_EQ(RemoteIOUnit::newUnit(unit), audio::kNoErr);
    // Input has to be switched on; without this call render answers kAudioUnitErr_NoConnection, as
    // RefusalsAndFailures shows.
    EXPECT_EQ(unit->enableIO(audio::AudioUnitScope::Input, audio::kInputElement, true), audio::kNoErr);
    // The scopes look crossed but name the side that faces the callback: what it writes enters the
    // output element, and what it reads leaves the input element.
    EXPECT_EQ(unit->setStreamFormat(audio::AudioUnitScope::Input, audio::kOutputElement,
                                    audio::StreamFormat::pcm16(44100, 2, true)),
              audio::kNoErr);
    EXPECT_EQ(unit->setStreamFormat(audio::AudioUnitScope::Output, audio::kInputElement,
                                    audio::StreamFormat::pcm16(44100, 1, false)),
              audio::kNoErr);
    // The unit holds the callback, so a shared pointer captured in it would keep the unit alive
    // through itself. The raw pointer is valid whenever the unit calls.
    RemoteIOUnit* raw = unit.get();
    unit->setRenderCallback([this, raw](audio::RenderActionFlags& flags, const audio::AudioTimeStamp& time,
                                        std::uint32_t bus, std::uint32_t frames, audio::AudioBufferList* io) {
      // Room for one cycle of 512 mono samples, 1024 bytes; a longer cycle would not fit.
      std::int16_t mic[512] = {};
      audio::AudioBufferList input;
      input.numberBuffers = 1;
      input.buffers[0] = {1, sizeof mic, mic};
      const audio::OSStatus status = raw->render(flags, time, audio::kInputElement, frames, input);
      if (status != audio::kNoErr) return status;
      auto* out = static_cast<std::uint8_t*>(io->buffers[0].data);
      for (std::uint32_t i = 0; i < frames; ++i) {
        // A stereo frame takes 4 bytes, left first: frame 3 has its left sample at byte 12 and its
        // right one at byte 14.
        audio::writeSample(out + i * 4, mic[i], true);
        audio::writeSample(out + i * 4 + 2, static_cast<std::int16_t>(-mic[i]), true);
      }
      std::lock_guard lock(mutex);
      buses.push_back(bus);
      sampleTimes.push_back(time.sampleTime);
      renderThread = std::this_thread::get_id();
      return audio::kNoErr;
    });
    EXPECT_EQ(unit->initialize(), audio::kNoErr);
    return unit;
  }

  std::shared_ptr<audio::AudioSession> session = audio::AudioSession::sharedInstance();
  std::mutex mutex;  // what the render thread records
  std::vector<std::uint32_t> buses;
  std::vector<double> sampleTimes;
  std::thread::id renderThread;
};

TEST_F(RemoteIOUnitTest, CyclesOf512FramesCarryTheJackBothWaysOnTheRenderThread) {
  auto device = std::make_shared<jack_test::CountingDevice>();
  session->plugIn(device);
  EXPECT_EQ(session->currentRoute().name, "HeadsetInOut");
  auto unit = echoUnit();
  ASSERT_EQ(unit->start(), audio::kNoErr);

  env.advance(1.0);
  // 44100 / 512 = 86.13, so one second holds 86 whole cycles.
  EXPECT_EQ(unit->cycles(), 86u);
  std::unique_lock lock(mutex);
  EXPECT_EQ(sampleTimes.size(), 86u);
  EXPECT_EQ(sampleTimes[1], 512);
  EXPECT_EQ(buses[0], audio::kOutputElement);
  EXPECT_NE(renderThread, std::this_thread::get_id());
  EXPECT_EQ(device->heardOn(), renderThread);
  // Released before the unit runs again, since the callback takes the same mutex at the end of
  // each cycle.
  lock.unlock();

  // What the device spoke came back through the callback, in order, as
  // numbers on both channels.
  const auto heard = device->heard();
  ASSERT_EQ(heard.size(), 86u * 512 * 2);
  EXPECT_EQ(device->heardRate(), 44100);
  EXPECT_EQ(device->heardChannels(), 2);
  // The 44032 samples go past the 16-bit range, so the expected values wrap as the device's do.
  // Sample 32768 is -32768 on both channels, because its negation wraps back to itself.
  for (std::size_t i = 0; i < heard.size() / 2; ++i) {
    ASSERT_EQ(heard[2 * i], static_cast<std::int16_t>(i + 1));
    ASSERT_EQ(heard[2 * i + 1], static_cast<std::int16_t>(-(static_cast<std::int16_t>(i + 1))));
  }

  // Stopped or unplugged, the jack does nothing more.
  unit->stop();
  env.advance(1.0);
  EXPECT_EQ(unit->cycles(), 86u);
  unit->start();
  session->unplug();
  env.advance(1.0);
  // The unit keeps cycling with the jack empty, and the count goes on from before: 86 + 86 = 172.
  // The device's own count stays at the first 86 cycles.
  EXPECT_EQ(unit->cycles(), 172u);
  EXPECT_EQ(device->spoken(), 86 * 512);
  EXPECT_EQ(session->currentRoute().name, "Speaker");
  // Disposed while running: that alone must stop the unit, and it cannot be started again.
  unit->dispose();
  EXPECT_FALSE(unit->isRunning());
  EXPECT_EQ(unit->start(), audio::kAudioUnitErr_Disposed);
}

TEST_F(RemoteIOUnitTest, RefusalsAndFailures) {
  std::shared_ptr<RemoteIOUnit> unit;
  ASSERT_EQ(RemoteIOUnit::newUnit(unit), audio::kNoErr);
  EXPECT_EQ(unit->start(), audio::kAudioUnitErr_Uninitialized);
  // Differs from the format echoUnit sets in the rate alone, so the rate is what is refused.
  EXPECT_EQ(unit->setStreamFormat(audio::AudioUnitScope::Input, audio::kOutputElement,
                                  audio::StreamFormat::pcm16(8000, 2, true)),
            audio::kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(unit->setStreamFormat(audio::AudioUnitScope::Output, audio::kOutputElement,
                                  audio::StreamFormat::pcm16(44100, 2, true)),
            audio::kAudioUnitErr_InvalidScope);
  audio::AudioBufferList list;
  audio::RenderActionFlags flags = 0;
  // Called from the test body, not from inside a render callback.
  EXPECT_EQ(unit->render(flags, {}, audio::kInputElement, 512, list), audio::kAudioUnitErr_CannotDoInCurrentContext);

  // Without input enabled the microphone cannot be rendered.
  std::atomic<audio::OSStatus> renderStatus{0};
  RemoteIOUnit* raw = unit.get();
  unit->setRenderCallback([&, raw](audio::RenderActionFlags& f, const audio::AudioTimeStamp& t, std::uint32_t,
                                   std::uint32_t frames, audio::AudioBufferList*) {
    std::int16_t mic[512];
    audio::AudioBufferList input;
    input.numberBuffers = 1;
    input.buffers[0] = {1, sizeof mic, mic};
    // The status is stored rather than returned, so the callback itself still succeeds. It is
    // atomic because the test reads it from another thread.
    renderStatus = raw->render(f, t, audio::kInputElement, frames, input);
    return audio::kNoErr;
  });
  unit->initialize();
  unit->start();
  // 0.02 s is 882 frames, enough for one cycle of 512.
  env.advance(0.02);
  EXPECT_EQ(renderStatus, audio::kAudioUnitErr_NoConnection);

  const audio::OSStatus broken = -12345;
  for (auto call : {audio::RemoteIOCall::New, audio::RemoteIOCall::Start, audio::RemoteIOCall::Stop}) {
    // An injected failure stays until the call is set back to kNoErr. Stop is cleared below and
    // works again, while Start still fails at the end.
    RemoteIOUnit::failCall(call, broken);
  }
  std::shared_ptr<RemoteIOUnit> none;
  EXPECT_EQ(RemoteIOUnit::newUnit(none), broken);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(unit->stop(), broken);
  // A stop that fails leaves the unit running.
  EXPECT_TRUE(unit->isRunning());
  RemoteIOUnit::failCall(audio::RemoteIOCall::Stop, audio::kNoErr);
  EXPECT_EQ(unit->stop(), audio::kNoErr);
  EXPECT_EQ(unit->start(), broken);
}

}  // namespace
