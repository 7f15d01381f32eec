// Audio queues: an output queue plays the buffers the application enqueues,
// in order, and hands each back through its callback once played; an input
// queue fills the enqueued buffers from the microphone and hands each full
// one to its callback. Each queue has its own thread, on which the
// callbacks run; a buffer takes its own duration on the one clock (in tests,
// as the virtual clock advances). The queues carry signed 16-bit PCM at
// 8, 16, 32 or 44.1 kHz, one or two channels; what plays reaches the jack,
// what is captured comes from it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/foundation/run_loop.h"

namespace platform {
class Thread;
}

namespace audio {

class AudioSession;
class AudioQueue;

struct AudioQueueBuffer {
  std::uint32_t audioDataBytesCapacity = 0;
  std::uint32_t audioDataByteSize = 0;
  void* audioData = nullptr;
};

using AudioQueueOutputCallback = std::function<void(AudioQueue& queue, AudioQueueBuffer* buffer)>;
using AudioQueueInputCallback =
    std::function<void(AudioQueue& queue, AudioQueueBuffer* buffer, const AudioTimeStamp& start,
                       std::uint32_t packets)>;

inline constexpr OSStatus kAudioQueueErr_InvalidBuffer = -66687;
inline constexpr OSStatus kAudioQueueErr_BufferEmpty = -66686;
inline constexpr OSStatus kAudioQueueErr_InvalidParameter = -66684;
inline constexpr OSStatus kAudioQueueErr_DisposalPending = -66681;
inline constexpr OSStatus kAudioFormatUnsupportedDataFormatError = statusCode("fmt?");

// The queue calls a test can make fail.
enum class AudioQueueCall { NewOutput, NewInput, AllocateBuffer, EnqueueBuffer, Start, Stop, Pause, SetVolume };

class AudioQueue : public std::enable_shared_from_this<AudioQueue> {
 public:
  static OSStatus newOutput(const StreamFormat& format, AudioQueueOutputCallback callback,
                            std::shared_ptr<AudioQueue>& queue);
  static OSStatus newInput(const StreamFormat& format, AudioQueueInputCallback callback,
                           std::shared_ptr<AudioQueue>& queue);
  ~AudioQueue();
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;

  // A buffer owned by the queue, freed when the queue is disposed of.
  OSStatus allocateBuffer(std::uint32_t bytes, AudioQueueBuffer*& buffer);
  // Output: plays the buffer's audioDataByteSize bytes after those before
  // it. Input: the buffer waits to be filled.
  OSStatus enqueueBuffer(AudioQueueBuffer* buffer);
  OSStatus start();
  // Halts where it is; start goes on (an output buffer plays again whole).
  OSStatus pause();
  // At once (the enqueued buffers are dropped, no callback), or for an
  // output queue once every enqueued buffer has played.
  OSStatus stop(bool immediate);
  // Stops at once and frees the buffers and the thread; the queue is dead.
  OSStatus dispose(bool immediate);
  // The volume parameter, 0 ... 1: scales what an output queue plays.
  OSStatus setVolume(float volume);
  float volume() const;
  // The format the queue really runs in.
  OSStatus streamFormat(StreamFormat& format) const;
  // The largest packet the queue carries, in bytes (for a format that does
  // not tell its bytes a frame).
  OSStatus maximumPacketSize(std::uint32_t& bytes) const;
  bool isRunning() const;
  bool isOutput() const { return output_; }

  // ---- Test face ----
  // The call fails with `status` (on every queue) until set to 0 again.
  static void failCall(AudioQueueCall call, OSStatus status);

 private:
  struct Storage {
    AudioQueueBuffer header;
    std::vector<std::uint8_t> bytes;
  };
  AudioQueue(bool output, const StreamFormat& format);
  static OSStatus make(bool output, const StreamFormat& format, std::shared_ptr<AudioQueue>& queue);
  void schedule();  // with mutex_ held
  void cycle();
  void halt();  // with mutex_ held: no cycle pending, not running

  // The queue's state. No lock is held while the callback or the device
  // runs; disposal waits for the queue's thread to end.
  mutable std::mutex mutex_;
  const bool output_;
  const StreamFormat format_;
  AudioQueueOutputCallback outputCallback_;
  AudioQueueInputCallback inputCallback_;
  std::shared_ptr<AudioSession> session_;
  std::unique_ptr<platform::Thread> thread_;
  std::vector<std::unique_ptr<Storage>> buffers_;
  std::deque<AudioQueueBuffer*> enqueued_;
  platform::TaskId pending_ = 0;
  bool running_ = false;
  bool stopping_ = false;  // an output queue stops once drained
  bool disposed_ = false;
  float volume_ = 1.0f;
  double sampleTime_ = 0;
  // Buffers play back to back from `since`: each ends at since + frames
  // played since then / rate. A queue that ran dry starts a new run.
  double since_ = 0;
  double framesSince_ = 0;
  bool dry_ = true;
  std::vector<std::int16_t> samples_;  // one buffer's samples for the jack
};

}  // namespace audio
