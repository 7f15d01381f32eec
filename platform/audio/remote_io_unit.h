// The remote I/O audio unit: full-duplex audio at the hardware rate
// (44,100 Hz) in cycles of 512 frames. Each cycle runs on the unit's own
// render thread: the input (element 1) is captured from what sits in the
// jack, the render callback of element 0 fills the output, and the output
// goes to the jack. Cycles are timers on the one clock, so in tests they
// run as the virtual clock advances (86 cycles a second).
//
// Element 0 is the output (the application supplies its samples: the input
// scope of element 0), element 1 the microphone (the application receives
// them: the output scope of element 1).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/foundation/condition.h"

namespace platform {
class Thread;
class Timer;
}  // namespace platform

namespace audio {

class AudioSession;

enum class AudioUnitScope { Global, Input, Output };

inline constexpr std::uint32_t kOutputElement = 0;
inline constexpr std::uint32_t kInputElement = 1;

// Frames per cycle.
inline constexpr std::uint32_t kRemoteIOFramesPerCycle = 512;

inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
inline constexpr OSStatus kAudioUnitErr_Disposed = statusCode("dspd");

using RenderActionFlags = std::uint32_t;
// The render callback of element 0: fills `ioData` with `frames` frames in
// the output format. Runs on the render thread.
using RenderCallback = std::function<OSStatus(RenderActionFlags& flags, const AudioTimeStamp& time,
                                              std::uint32_t bus, std::uint32_t frames,
                                              AudioBufferList* ioData)>;

// The unit's calls a test can make fail.
enum class RemoteIOCall {
  New,
  EnableIO,
  SetPlaybackFormat,   // the stream format of element 0
  SetRecordingFormat,  // the stream format of element 1
  SetRenderCallback,
  Initialize,
  Start,
  Stop,
  Render,
};

class RemoteIOUnit : public std::enable_shared_from_this<RemoteIOUnit> {
 public:
  // A new unit (the component's instance), or a status.
  static OSStatus newUnit(std::shared_ptr<RemoteIOUnit>& unit);
  ~RemoteIOUnit();
  RemoteIOUnit(const RemoteIOUnit&) = delete;
  RemoteIOUnit& operator=(const RemoteIOUnit&) = delete;

  // Input is enabled on the input scope of element 1, output on the output
  // scope of element 0 (on by default).
  OSStatus enableIO(AudioUnitScope scope, std::uint32_t element, bool enable);
  // Element 0 takes its format on the input scope, element 1 on the output
  // scope; the rate must be the hardware's.
  OSStatus setStreamFormat(AudioUnitScope scope, std::uint32_t element, const StreamFormat& format);
  OSStatus setRenderCallback(RenderCallback callback);
  OSStatus initialize();
  OSStatus uninitialize();
  OSStatus start();
  // Once stop returns (from another thread) no callback runs any more.
  OSStatus stop();
  // Stops, uninitialises and releases the render thread; the unit is dead.
  OSStatus dispose();
  // From inside the render callback: the cycle's microphone samples of
  // element 1, in its format.
  OSStatus render(RenderActionFlags& flags, const AudioTimeStamp& time, std::uint32_t element,
                  std::uint32_t frames, AudioBufferList& data);

  bool isInitialized() const;
  bool isRunning() const;
  bool isInputEnabled() const;

  // ---- Test face ----
  // The call fails with `status` (on every unit) until set to 0 again.
  static void failCall(RemoteIOCall call, OSStatus status);
  // Cycles run since the unit was made.
  std::uint64_t cycles() const;

 private:
  RemoteIOUnit() = default;
  void cycle();
  // With the state locked: waits until no cycle runs on another thread.
  void waitForCycle(std::unique_lock<platform::Condition>& lock);
  bool onRenderThread() const;
  void stopTimer();      // with the state locked
  // With the state locked: the render thread, to be ended once unlocked
  // (nothing when asked from the render thread itself: it ends later).
  std::unique_ptr<platform::Thread> releaseThread();
  static void endThread(std::unique_ptr<platform::Thread> thread);

  // The unit's state. No lock is held while the callback or the device
  // runs; a call that changes what a cycle reads, from another thread,
  // waits for the cycle in progress to end.
  mutable platform::Condition state_;
  bool cycling_ = false;
  bool inputEnabled_ = false;
  bool outputEnabled_ = true;
  bool initialized_ = false;
  bool running_ = false;
  bool disposed_ = false;
  StreamFormat outputFormat_ = StreamFormat::pcm16(kHardwareSampleRate, 2, false);
  StreamFormat inputFormat_ = StreamFormat::pcm16(kHardwareSampleRate, 1, false);
  RenderCallback callback_;
  std::shared_ptr<AudioSession> session_;  // whose jack the unit plays to
  std::unique_ptr<platform::Thread> thread_;
  std::shared_ptr<platform::Timer> timer_;
  std::uint64_t cycles_ = 0;
  double sampleTime_ = 0;
  // What a cycle uses (render thread, while cycling_).
  std::vector<std::int16_t> input_;
  std::vector<std::uint8_t> output_;
  std::vector<std::int16_t> heard_;
};

}  // namespace audio
