// Plays the samples of one modulated frame on the headphone output through
// an output audio queue: signed 16-bit mono at 16 kHz (32 kHz with the 4k
// switch on, read when the queue is made), 735 samples a buffer, three
// buffers. Once every sample has been handed to the queue, it stops after
// the buffers queued have played.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_queue.h"

class AQPlayer {
 public:
  static constexpr std::uint32_t kSamplesPerBuffer = 735;
  static constexpr int kBuffers = 3;
  using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

  // `fourK` answers whether the 4k switch is on.
  explicit AQPlayer(std::function<bool()> fourK);
  ~AQPlayer();
  AQPlayer(const AQPlayer&) = delete;
  AQPlayer& operator=(const AQPlayer&) = delete;

  // Plays the samples (kept until the next start); 0, or the status of the
  // queue call that failed.
  audio::OSStatus StartQueue(Samples samples, std::uint32_t count);
  void StopQueue();
  void PauseQueue();
  void DisposeQueue();

  // The send mode (0 default coding, 1 FSK).
  int mode() const { return mode_.load(); }
  void setMode(int mode) { mode_.store(mode); }
  // Every sample was handed to the queue.
  bool finished() const;

 private:
  void outputCallback(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer);

  const std::function<bool()> fourK_;
  std::atomic<int> mode_{0};
  mutable std::mutex mutex_;
  std::shared_ptr<audio::AudioQueue> queue_;
  Samples samples_;
  std::uint32_t total_ = 0;
  std::uint32_t position_ = 0;
  bool finished_ = false;
  bool priming_ = false;
  bool ranOut_ = false;
};
