/*
 * Runs a full-duplex audio unit as a repeating timer on its own render thread. A unit is created,
 * configured, initialized and then started; each cycle takes input from the jack device, lets the
 * callback fill the output buffer, and hands that output back to the device. The cycle works on
 * its buffers and formats without a lock, so calls that change them first wait until cycling_ is
 * clear. stop() cancels the timer but keeps the thread, while dispose() and the destructor also
 * end the thread.
 */
#include "platform/audio/remote_io_unit.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/audio/audio_session.h"
#include "platform/audio/call_failures.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"

namespace audio {

namespace {

// The status a test has set for this call, or 0. The callers ask before they lock or change
// anything, so a forced failure leaves the unit as it was.
OSStatus remoteIOFailure(RemoteIOCall call) { return CallFailures<RemoteIOCall>::shared()->of(call); }

}  // namespace

OSStatus RemoteIOUnit::newUnit(std::shared_ptr<RemoteIOUnit>& unit) {
  if (OSStatus status = remoteIOFailure(RemoteIOCall::New)) return status;
  unit.reset(new RemoteIOUnit());
  unit->session_ = AudioSession::sharedInstance();
  // Sized for two channels of 16-bit samples: output_ holds 512 * 4 = 2048 bytes and heard_ 1024
  // samples.
  unit->input_.assign(kRemoteIOFramesPerCycle * 2, 0);
  unit->output_.assign(kRemoteIOFramesPerCycle * 4, 0);
  unit->heard_.assign(kRemoteIOFramesPerCycle * 2, 0);
  return kNoErr;
}

RemoteIOUnit::~RemoteIOUnit() {
  std::unique_ptr<platform::Thread> thread;
  {
    std::unique_lock lock(state_);
    // The last reference can be the one the timer's closure holds during a cycle. The destructor
    // then runs on the render thread, where this does not wait and releaseThread() leaves the
    // ending to the main thread.
    waitForCycle(lock);
    stopTimer();
    thread = releaseThread();
  }
  endThread(std::move(thread));
}

bool RemoteIOUnit::onRenderThread() const { return thread_ && thread_->runLoop()->isCurrent(); }

// The render thread is exempt because it would be waiting for its own cycle to finish. Other
// threads sleep on state_ until cycle() broadcasts.
void RemoteIOUnit::waitForCycle(std::unique_lock<platform::Condition>& lock) {
  while (cycling_ && !onRenderThread()) state_.wait();
  (void)lock;
}

void RemoteIOUnit::failCall(RemoteIOCall call, OSStatus status) {
  CallFailures<RemoteIOCall>::shared()->set(call, status);
}

OSStatus RemoteIOUnit::enableIO(AudioUnitScope scope, std::uint32_t element, bool enable) {
  if (OSStatus status = remoteIOFailure(RemoteIOCall::EnableIO)) return status;
  std::unique_lock lock(state_);
  waitForCycle(lock);
  if (disposed_) return kAudioUnitErr_Disposed;
  // The setup is frozen while the unit is initialized; uninitialize() opens it again.
  if (initialized_) return kAudioUnitErr_CannotDoInCurrentContext;
  // Two pairs are accepted: input scope with element 1, output scope with element 0. Output scope
  // with element 1 gives InvalidScope, and element 2 in either scope gives InvalidElement.
  if (scope == AudioUnitScope::Input && element == kInputElement) {
    inputEnabled_ = enable;
  } else if (scope == AudioUnitScope::Output && element == kOutputElement) {
    outputEnabled_ = enable;
  } else if (element > kInputElement) {
    return kAudioUnitErr_InvalidElement;
  } else {
    return kAudioUnitErr_InvalidScope;
  }
  return kNoErr;
}

OSStatus RemoteIOUnit::setStreamFormat(AudioUnitScope scope, std::uint32_t element,
                                       const StreamFormat& format) {
  const bool playback = element == kOutputElement;
  if (OSStatus status = remoteIOFailure(playback ? RemoteIOCall::SetPlaybackFormat
                                                      : RemoteIOCall::SetRecordingFormat)) {
    return status;
  }
  std::unique_lock lock(state_);
  waitForCycle(lock);
  if (disposed_) return kAudioUnitErr_Disposed;
  if (initialized_) return kAudioUnitErr_CannotDoInCurrentContext;
  if (element > kInputElement) return kAudioUnitErr_InvalidElement;
  // The application's side of each element: what it supplies to the
  // output, what it receives from the microphone.
  if ((playback && scope != AudioUnitScope::Input) || (!playback && scope != AudioUnitScope::Output)) {
    return kAudioUnitErr_InvalidScope;
  }
  // cycle() does no rate conversion, so a format at another rate is refused here.
  if (!format.isCarriedPcm16() || format.sampleRate != kHardwareSampleRate) {
    return kAudioUnitErr_FormatNotSupported;
  }
  (playback ? outputFormat_ : inputFormat_) = format;
  return kNoErr;
}

OSStatus RemoteIOUnit::setRenderCallback(RenderCallback callback) {
  if (OSStatus status = remoteIOFailure(RemoteIOCall::SetRenderCallback)) return status;
  std::unique_lock lock(state_);
  // cycle() calls callback_ without the lock, so another thread must not replace it in the middle
  // of a cycle.
  waitForCycle(lock);
  if (disposed_) return kAudioUnitErr_Disposed;
  callback_ = std::move(callback);
  return kNoErr;
}

OSStatus RemoteIOUnit::initialize() {
  if (OSStatus status = remoteIOFailure(RemoteIOCall::Initialize)) return status;
  std::unique_lock lock(state_);
  // There is no wait for a cycle here, as cycle() does not read initialized_.
  if (disposed_) return kAudioUnitErr_Disposed;
  initialized_ = true;
  return kNoErr;
}

OSStatus RemoteIOUnit::uninitialize() {
  std::unique_lock lock(state_);
  waitForCycle(lock);
  if (disposed_) return kAudioUnitErr_Disposed;
  stopTimer();
  initialized_ = false;
  return kNoErr;
}

OSStatus RemoteIOUnit::start() {
  if (OSStatus status = remoteIOFailure(RemoteIOCall::Start)) return status;
  std::unique_lock lock(state_);
  if (disposed_) return kAudioUnitErr_Disposed;
  if (!initialized_) return kAudioUnitErr_Uninitialized;
  // A second start succeeds without scheduling a second timer, which would double the cycle rate.
  if (running_) return kNoErr;
  // The thread survives stop(), so a restart needs just a new timer.
  if (!thread_) {
    thread_ = std::make_unique<platform::Thread>("AURemoteIO");
    // Its cycles run as long as the unit does, sound or silence.
    thread_->runLoop()->setCarriesNoWork(true);
    thread_->start();
  }
  running_ = true;
  // A strong reference in the repeating timer would keep the unit alive for as long as it is
  // scheduled.
  std::weak_ptr<RemoteIOUnit> weak = weak_from_this();
  // The interval is 512 / 44100 seconds, about 11.6 ms.
  timer_ = platform::Timer::scheduled(
      thread_->runLoop(), kRemoteIOFramesPerCycle / kHardwareSampleRate, true,
      [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->cycle();
      });
  return kNoErr;
}

OSStatus RemoteIOUnit::stop() {
  if (OSStatus status = remoteIOFailure(RemoteIOCall::Stop)) return status;
  std::unique_lock lock(state_);
  waitForCycle(lock);
  if (disposed_) return kAudioUnitErr_Disposed;
  stopTimer();
  return kNoErr;
}

OSStatus RemoteIOUnit::dispose() {
  std::unique_ptr<platform::Thread> thread;
  {
    std::unique_lock lock(state_);
    waitForCycle(lock);
    // Disposing twice is no error, unlike the other calls on a disposed unit.
    if (disposed_) return kNoErr;
    stopTimer();
    initialized_ = false;
    disposed_ = true;
    callback_ = nullptr;
    thread = releaseThread();
  }
  // Done after unlocking, since a last timer call on that thread may still need state_ before the
  // thread can end.
  endThread(std::move(thread));
  return kNoErr;
}

void RemoteIOUnit::stopTimer() {
  // A timer call already under way that has not yet taken the lock sees this in cycle() and
  // returns.
  running_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

std::unique_ptr<platform::Thread> RemoteIOUnit::releaseThread() {
  if (!thread_) return nullptr;
  if (thread_->runLoop()->isCurrent()) {
    // Asked from a callback of this very unit: the thread ends once the
    // cycle is over, joined from the main thread.
    std::shared_ptr<platform::Thread> ending(std::move(thread_));
    platform::performOnMain([ending] { ending->stop(); });
    return nullptr;
  }
  return std::move(thread_);
}

void RemoteIOUnit::endThread(std::unique_ptr<platform::Thread> thread) {
  if (thread) thread->stop();
}

OSStatus RemoteIOUnit::render(RenderActionFlags& /*flags*/, const AudioTimeStamp& /*time*/,
                              std::uint32_t element, std::uint32_t frames, AudioBufferList& data) {
  if (OSStatus status = remoteIOFailure(RemoteIOCall::Render)) return status;
  // Only from the callback: the cycle's fields are the render thread's.
  if (!onRenderThread() || !cycling_) return kAudioUnitErr_CannotDoInCurrentContext;
  if (element != kInputElement) return kAudioUnitErr_InvalidElement;
  if (!inputEnabled_) return kAudioUnitErr_NoConnection;
  if (data.numberBuffers < 1 || !data.buffers[0].data) return kParamErr;
  const std::uint32_t channels = inputFormat_.channelsPerFrame;
  const std::uint32_t capacity = data.buffers[0].dataByteSize / inputFormat_.bytesPerFrame;
  // A short buffer limits the copy: 512 bytes of mono 16-bit hold 256 frames, so 256 are written
  // even if 512 were asked for.
  const std::uint32_t n = std::min({frames, capacity, kRemoteIOFramesPerCycle});
  auto* out = static_cast<std::uint8_t*>(data.buffers[0].data);
  const bool bigEndian = inputFormat_.isBigEndian();
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      // The captured input is mono; each channel of a frame gets the same sample.
      writeSample(out + (i * channels + c) * 2, input_[i], bigEndian);
    }
  }
  data.buffers[0].numberChannels = channels;
  // Tells the caller how many bytes were really filled.
  data.buffers[0].dataByteSize = n * inputFormat_.bytesPerFrame;
  return kNoErr;
}

void RemoteIOUnit::cycle() {
  {
    std::unique_lock lock(state_);
    if (!running_) return;
    // Set under the same lock as the running_ check, so stop() either prevents this cycle or waits
    // for its end.
    cycling_ = true;
  }
  constexpr std::uint32_t n = kRemoteIOFramesPerCycle;
  std::shared_ptr<JackDevice> device = session_->jackDevice();
  std::span<std::int16_t> input(input_.data(), n);
  if (device && inputEnabled_) {
    device->speak(kHardwareSampleRate, input);
  } else {
    std::fill(input.begin(), input.end(), std::int16_t{0});
  }

  const std::uint32_t channels = outputFormat_.channelsPerFrame;
  const std::size_t outBytes = std::size_t{n} * outputFormat_.bytesPerFrame;
  // Without a callback, or with one that writes nothing, the device hears silence rather than the
  // previous cycle's sound.
  std::memset(output_.data(), 0, outBytes);
  AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {channels, static_cast<std::uint32_t>(outBytes), output_.data()};
  AudioTimeStamp time{sampleTime_, platform::now()};
  RenderActionFlags flags = 0;
  if (callback_) callback_(flags, time, kOutputElement, n, &list);

  if (device && outputEnabled_) {
    const bool bigEndian = outputFormat_.isBigEndian();
    // Turns the bytes of the output format, in either byte order, into native samples for the
    // device.
    for (std::size_t i = 0; i < n * channels; ++i) heard_[i] = readSample(&output_[i * 2], bigEndian);
    device->hear(kHardwareSampleRate, static_cast<int>(channels),
                 std::span<const std::int16_t>(heard_.data(), n * channels));
  }
  std::unique_lock lock(state_);
  // The next cycle's time stamp therefore starts 512 frames later.
  sampleTime_ += n;
  ++cycles_;
  cycling_ = false;
  // Wakes the calls held in waitForCycle().
  state_.broadcast();
}

bool RemoteIOUnit::isInitialized() const {
  std::unique_lock lock(state_);
  return initialized_;
}

bool RemoteIOUnit::isRunning() const {
  std::unique_lock lock(state_);
  return running_;
}

bool RemoteIOUnit::isInputEnabled() const {
  std::unique_lock lock(state_);
  return inputEnabled_;
}

std::uint64_t RemoteIOUnit::cycles() const {
  std::unique_lock lock(state_);
  return cycles_;
}

}  // namespace audio
