/*
 * Feeds a block of 16-bit samples to an output audio queue from a read position that the starting
 * call and the queue's callback share under one mutex. StartQueue resets that position, makes the
 * queue, fills the buffers by calling outputCallback itself and then starts playback; later
 * refills come from the queue. Queue calls are made outside the mutex, through a local shared_ptr
 * that keeps the queue alive.
 */
#include "readers/second_vendor/audio/aq_player.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/log.h"

namespace {

constexpr const char* kAQPlayerLogTag = "AQPlayer";

}  // namespace

AQPlayer::AQPlayer(std::function<bool()> fourK) : fourK_(std::move(fourK)) {}

AQPlayer::~AQPlayer() { DisposeQueue(); }

audio::OSStatus AQPlayer::StartQueue(Samples samples, std::uint32_t count) {
  // The old queue must be gone before the fields below are reset, since its callback reads them.
  DisposeQueue();
  {
    std::lock_guard lock(mutex_);
    samples_ = std::move(samples);
    // Clamping to the vector's size keeps the copy in range; null samples give a total of 0, so
    // the callback never touches them.
    total_ = samples_ ? std::min<std::uint32_t>(count, static_cast<std::uint32_t>(samples_->size())) : 0;
    position_ = 0;
    finished_ = false;
    ranOut_ = false;
    priming_ = true;
  }
  const double rate = fourK_ && fourK_() ? 32000 : 16000;
  std::shared_ptr<audio::AudioQueue> queue;
  audio::OSStatus status = audio::AudioQueue::newOutput(
      audio::StreamFormat::pcm16(rate, 1, false),
      [this](audio::AudioQueue& q, audio::AudioQueueBuffer* b) { outputCallback(q, b); }, queue);
  if (status != audio::kNoErr) return status;
  {
    std::lock_guard lock(mutex_);
    queue_ = queue;
  }
  // Each buffer is filled once before the start; the queue refills them as
  // they come back.
  for (int i = 0; i < kBuffers; ++i) {
    audio::AudioQueueBuffer* buffer = nullptr;
    status = queue->allocateBuffer(kSamplesPerBuffer * 2, buffer);
    if (status != audio::kNoErr) {
      ORIN_LOG(Error, kAQPlayerLogTag, "AudioQueueAllocateBuffer error");
      return status;
    }
    outputCallback(*queue, buffer);
  }
  bool handedAll;
  {
    std::lock_guard lock(mutex_);
    priming_ = false;
    // With 1000 samples the buffers take 735 and 265, and the third finds none. Reading this in
    // the same lock that ends priming leaves no gap in which neither side would ask for the stop.
    handedAll = ranOut_ || finished_;
  }
  queue->setVolume(1.0f);
  status = queue->start();
  if (status != audio::kNoErr) return status;
  // A frame shorter than the buffers went whole into them: the queue stops
  // once they have played.
  if (handedAll) queue->stop(false);
  return audio::kNoErr;
}

// Decides under the lock and acts after it. The last samples are enqueued before the stop is asked
// for, so they still play.
void AQPlayer::outputCallback(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer) {
  bool stop = false;
  bool enqueue = false;
  {
    std::lock_guard lock(mutex_);
    if (position_ >= total_) {
      finished_ = true;
      stop = !priming_;
    } else {
      const std::uint32_t n = std::min(kSamplesPerBuffer, total_ - position_);
      std::memcpy(buffer->audioData, samples_->data() + position_, n * sizeof(std::int16_t));
      // The last buffer may be partly filled, so its size is set from the samples copied.
      buffer->audioDataByteSize = n * sizeof(std::int16_t);
      position_ += n;
      enqueue = true;
      if (position_ >= total_) {
        ranOut_ = true;
        stop = !priming_;
      }
    }
  }
  if (enqueue) queue.enqueueBuffer(buffer);
  if (stop) queue.stop(false);
}

void AQPlayer::StopQueue() {
  std::shared_ptr<audio::AudioQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  // Stops at once instead of playing out; queue_ stays set until DisposeQueue.
  if (queue) queue->stop(true);
}

void AQPlayer::PauseQueue() {
  std::shared_ptr<audio::AudioQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  if (queue) queue->pause();
}

void AQPlayer::DisposeQueue() {
  std::shared_ptr<audio::AudioQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue.swap(queue_);
  }
  // Outside the lock: disposing waits for a callback in progress.
  if (queue) queue->dispose(true);
}

bool AQPlayer::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}
