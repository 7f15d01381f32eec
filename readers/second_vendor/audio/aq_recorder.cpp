/*
 * Runs an input audio queue and passes the samples of its filled buffers to the current owner from
 * the queue's callback. StartRecord disposes of the previous queue, makes a new one, enqueues its
 * buffers and starts it, disposing of it again if one of those later steps fails. The mutex guards
 * the queue pointer and the format, while the running flag, packet count and owner are atomics, so
 * the callback works without the lock.
 */
#include "readers/second_vendor/audio/aq_recorder.h"

#include <cmath>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"

namespace {

constexpr const char* kAQRecorderLogTag = "AQRecorder";

void aqRecorderFailed(const char* operation, audio::OSStatus status) {
  ORIN_LOG(Error, kAQRecorderLogTag, platform::format("Error: %s (%s)", operation, std::to_string(status)));
}

}  // namespace

AQRecorder::AQRecorder(std::function<bool()> fourK) : fourK_(std::move(fourK)) {}

AQRecorder::~AQRecorder() { dispose(); }

void AQRecorder::dispose() {
  std::shared_ptr<audio::AudioQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue.swap(queue_);
  }
  // Outside the lock: disposing waits for a callback in progress, which may
  // stop the capture itself.
  if (queue) queue->dispose(true);
}

std::uint32_t AQRecorder::ComputeRecordBufferSize(const audio::StreamFormat& format, double seconds) const {
  const auto frames = static_cast<std::uint32_t>(std::ceil(seconds * format.sampleRate));
  // For 0.2 s of 16-bit mono at 8000 Hz this is 1600 frames and 3200 bytes.
  if (format.bytesPerFrame > 0) return frames * format.bytesPerFrame;
  std::uint32_t packetSize = format.bytesPerPacket;
  std::shared_ptr<audio::AudioQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  if (packetSize == 0 && queue) queue->maximumPacketSize(packetSize);
  std::uint32_t packets = format.framesPerPacket > 0 ? frames / format.framesPerPacket : frames;
  // At least one packet, so that a short time does not give a buffer of size 0.
  return packetSize * std::max<std::uint32_t>(packets, 1);
}

void AQRecorder::StartRecord(AQRecorderOwner* owner) {
  owner_.store(owner);
  dispose();
  running_.store(false);
  const double rate = fourK_ && fourK_() ? 32000 : 8000;
  std::shared_ptr<audio::AudioQueue> queue;
  audio::OSStatus status = audio::AudioQueue::newInput(
      audio::StreamFormat::pcm16(rate, 1, false),
      [this](audio::AudioQueue& q, audio::AudioQueueBuffer* b, const audio::AudioTimeStamp&, std::uint32_t packets) {
        inputCallback(q, b, packets);
      },
      queue);
  if (status != audio::kNoErr) return aqRecorderFailed("AudioQueueNewInput failed", status);
  audio::StreamFormat actual;
  queue->streamFormat(actual);
  {
    std::lock_guard lock(mutex_);
    // Set before the size is computed, because ComputeRecordBufferSize may look the queue up; it
    // takes the same mutex, so the lock has to end first.
    queue_ = queue;
    format_ = actual;
  }
  const std::uint32_t bytes = ComputeRecordBufferSize(actual, kBufferSeconds);
  for (int i = 0; i < kBuffers; ++i) {
    audio::AudioQueueBuffer* buffer = nullptr;
    if ((status = queue->allocateBuffer(bytes, buffer)) != audio::kNoErr) {
      aqRecorderFailed("AudioQueueAllocateBuffer failed", status);
      return dispose();
    }
    if ((status = queue->enqueueBuffer(buffer)) != audio::kNoErr) {
      aqRecorderFailed("AudioQueueEnqueueBuffer failed", status);
      return dispose();
    }
  }
  // Set before the start so that a callback arriving before start returns already finds the
  // capture running; a failed start takes it back.
  running_.store(true);
  if ((status = queue->start()) != audio::kNoErr) {
    running_.store(false);
    aqRecorderFailed("AudioQueueStart failed", status);
    dispose();
  }
}

void AQRecorder::StopRecord() {
  running_.store(false);
  std::shared_ptr<audio::AudioQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  if (queue) queue->stop(true);
}

audio::StreamFormat AQRecorder::format() const {
  std::lock_guard lock(mutex_);
  return format_;
}

void AQRecorder::inputCallback(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer, std::uint32_t packets) {
  if (packets > 0) {
    packets_ += packets;
    if (AQRecorderOwner* owner = owner_.load()) {
      // The span points into the queue's buffer, which is handed back right after, so the owner
      // must copy what it wants to keep.
      owner->receive({static_cast<const std::int16_t*>(buffer->audioData), buffer->audioDataByteSize / 2});
    }
  }
  // Done even without packets or an owner, as a buffer not returned would be lost to the capture.
  queue.enqueueBuffer(buffer);
}
