// Captures the microphone input through an input audio queue in buffers of
// 0.2 s (signed 16-bit mono at 8 kHz, 32 kHz with the 4k switch on, read
// when the queue is made), three of them, and hands every filled buffer to
// its owner's receive path on the queue's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "platform/audio/audio_queue.h"

// Whose receive path gets the captured samples.
class AQRecorderOwner {
 public:
  virtual ~AQRecorderOwner() = default;
  virtual void receive(std::span<const std::int16_t> samples) = 0;
};

class AQRecorder {
 public:
  static constexpr int kBuffers = 3;
  static constexpr double kBufferSeconds = 0.2;

  // `fourK` answers whether the 4k switch is on.
  explicit AQRecorder(std::function<bool()> fourK);
  ~AQRecorder();
  AQRecorder(const AQRecorder&) = delete;
  AQRecorder& operator=(const AQRecorder&) = delete;

  // Starts capturing anew for the owner, which must outlive the capture (or
  // the recorder). A failing step is logged and capture stays off.
  void StartRecord(AQRecorderOwner* owner);
  void StopRecord();
  // Bytes of a buffer holding `seconds` of the format; for a format without
  // bytes a frame, the running queue's largest packet times the packets.
  std::uint32_t ComputeRecordBufferSize(const audio::StreamFormat& format, double seconds) const;

  // The receive mode (0 default coding, 1 FSK).
  int mode() const { return mode_.load(); }
  void setMode(int mode) { mode_.store(mode); }
  bool running() const { return running_.load(); }
  std::int64_t packets() const { return packets_.load(); }
  // The format of the running queue.
  audio::StreamFormat format() const;

 private:
  void inputCallback(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer, std::uint32_t packets);
  void dispose();

  const std::function<bool()> fourK_;
  std::atomic<int> mode_{0};
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> packets_{0};
  std::atomic<AQRecorderOwner*> owner_{nullptr};
  mutable std::mutex mutex_;
  std::shared_ptr<audio::AudioQueue> queue_;
  audio::StreamFormat format_;
};
