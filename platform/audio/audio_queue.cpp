/*
 * Moves buffers between the application and the jack in order, paced by the clock. Enqueueing and
 * starting both end in schedule, which arms a single timed task for the moment the head buffer
 * ends; cycle then takes that buffer, exchanges its samples with the device, runs the callback and
 * schedules the next. mutex_ guards what callers and the queue's thread share, and it is released
 * around the device and the callback, so a callback can enqueue its buffer again. Disposal ends
 * the cycle for good.
 */
#include "platform/audio/audio_queue.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_session.h"
#include "platform/audio/call_failures.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/thread.h"

namespace audio {

namespace {

OSStatus audioQueueFailure(AudioQueueCall call) { return CallFailures<AudioQueueCall>::shared()->of(call); }

bool isQueueRate(double rate) {
  return rate == 8000 || rate == 16000 || rate == 32000 || rate == kHardwareSampleRate;
}

}  // namespace

void AudioQueue::failCall(AudioQueueCall call, OSStatus status) {
  CallFailures<AudioQueueCall>::shared()->set(call, status);
}

AudioQueue::AudioQueue(bool output, const StreamFormat& format)
    : output_(output), format_(format), session_(AudioSession::sharedInstance()) {}

// Harmless after an explicit dispose, which returns early the second time. If the running cycle
// holds the last reference, this runs on the queue's own thread, a case dispose handles
// separately.
AudioQueue::~AudioQueue() { dispose(true); }

OSStatus AudioQueue::make(bool output, const StreamFormat& format,
                          std::shared_ptr<AudioQueue>& queue) {
  if (OSStatus status =
          audioQueueFailure(output ? AudioQueueCall::NewOutput : AudioQueueCall::NewInput)) {
    return status;
  }
  if (!format.isCarriedPcm16() || !isQueueRate(format.sampleRate)) {
    return kAudioFormatUnsupportedDataFormatError;
  }
  // The constructor is private, so make_shared cannot reach it. Taking the raw pointer into a
  // shared_ptr still sets up weak_from_this, which schedule depends on.
  queue.reset(new AudioQueue(output, format));
  queue->thread_ = std::make_unique<platform::Thread>(output ? "AQPlayer" : "AQRecorder");
  // Its buffers cycle as long as the queue runs, sound or silence.
  queue->thread_->runLoop()->setCarriesNoWork(true);
  queue->thread_->start();
  return kNoErr;
}

OSStatus AudioQueue::newOutput(const StreamFormat& format, AudioQueueOutputCallback callback,
                               std::shared_ptr<AudioQueue>& queue) {
  if (!callback) return kAudioQueueErr_InvalidParameter;
  OSStatus status = make(true, format, queue);
  // The thread already runs, but no cycle can reach the callback until a buffer is enqueued and
  // start is called.
  if (status == kNoErr) queue->outputCallback_ = std::move(callback);
  return status;
}

OSStatus AudioQueue::newInput(const StreamFormat& format, AudioQueueInputCallback callback,
                              std::shared_ptr<AudioQueue>& queue) {
  if (!callback) return kAudioQueueErr_InvalidParameter;
  OSStatus status = make(false, format, queue);
  if (status == kNoErr) queue->inputCallback_ = std::move(callback);
  return status;
}

OSStatus AudioQueue::allocateBuffer(std::uint32_t bytes, AudioQueueBuffer*& buffer) {
  if (OSStatus status = audioQueueFailure(AudioQueueCall::AllocateBuffer)) return status;
  std::lock_guard lock(mutex_);
  if (disposed_) return kAudioQueueErr_DisposalPending;
  if (bytes == 0) return kAudioQueueErr_InvalidParameter;
  // Each Storage is a heap object of its own, so the header address handed out stays valid while
  // buffers_ grows.
  auto storage = std::make_unique<Storage>();
  storage->bytes.assign(bytes, 0);
  storage->header.audioDataBytesCapacity = bytes;
  storage->header.audioData = storage->bytes.data();
  buffer = &storage->header;
  buffers_.push_back(std::move(storage));
  return kNoErr;
}

OSStatus AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer) {
  if (OSStatus status = audioQueueFailure(AudioQueueCall::EnqueueBuffer)) return status;
  std::lock_guard lock(mutex_);
  if (disposed_) return kAudioQueueErr_DisposalPending;
  // Only addresses are compared until the pointer is known to belong to this queue, so a null or
  // foreign one is refused without being read. A buffer already waiting is refused as well.
  auto owned = std::find_if(buffers_.begin(), buffers_.end(),
                            [&](const auto& s) { return &s->header == buffer; });
  if (!buffer || owned == buffers_.end() ||
      std::find(enqueued_.begin(), enqueued_.end(), buffer) != enqueued_.end()) {
    return kAudioQueueErr_InvalidBuffer;
  }
  // Keeps cycle from reading past the storage, since the application sets the size itself.
  if (buffer->audioDataByteSize > buffer->audioDataBytesCapacity) return kAudioQueueErr_InvalidBuffer;
  if (output_ && buffer->audioDataByteSize == 0) return kAudioQueueErr_BufferEmpty;
  enqueued_.push_back(buffer);
  schedule();
  return kNoErr;
}

OSStatus AudioQueue::start() {
  if (OSStatus status = audioQueueFailure(AudioQueueCall::Start)) return status;
  std::lock_guard lock(mutex_);
  if (disposed_) return kAudioQueueErr_DisposalPending;
  running_ = true;
  stopping_ = false;
  schedule();
  return kNoErr;
}

OSStatus AudioQueue::pause() {
  if (OSStatus status = audioQueueFailure(AudioQueueCall::Pause)) return status;
  std::lock_guard lock(mutex_);
  if (disposed_) return kAudioQueueErr_DisposalPending;
  halt();
  return kNoErr;
}

OSStatus AudioQueue::stop(bool immediate) {
  if (OSStatus status = audioQueueFailure(AudioQueueCall::Stop)) return status;
  std::lock_guard lock(mutex_);
  if (disposed_) return kAudioQueueErr_DisposalPending;
  // Only sets the flag; cycle halts once the deque is empty. An input queue, a paused one or one
  // with nothing waiting takes the immediate path below even when immediate is false.
  if (!immediate && output_ && running_ && !enqueued_.empty()) {
    stopping_ = true;
    return kNoErr;
  }
  halt();
  enqueued_.clear();
  return kNoErr;
}

OSStatus AudioQueue::dispose(bool /*immediate*/) {
  std::unique_ptr<platform::Thread> thread;
  {
    std::lock_guard lock(mutex_);
    if (disposed_) return kNoErr;
    halt();
    enqueued_.clear();
    disposed_ = true;
    // Moved out so the thread can be stopped after the lock is released: a cycle still running
    // needs mutex_ to finish, and waiting for it with the lock held would deadlock.
    thread = std::move(thread_);
  }
  if (thread && thread->runLoop()->isCurrent()) {
    // From one of this queue's callbacks, which is still running: the
    // buffers and callbacks go with the queue, the thread ends once the
    // callback is over, joined from the main thread.
    std::shared_ptr<platform::Thread> ending(std::move(thread));
    platform::performOnMain([ending] { ending->stop(); });
    return kNoErr;
  }
  if (thread) thread->stop();  // no callback runs after this
  // Cleared only after the thread has ended, because cycle calls them without the lock.
  outputCallback_ = nullptr;
  inputCallback_ = nullptr;
  std::lock_guard lock(mutex_);
  buffers_.clear();
  return kNoErr;
}

OSStatus AudioQueue::setVolume(float volume) {
  if (OSStatus status = audioQueueFailure(AudioQueueCall::SetVolume)) return status;
  // Written as a negation so that NaN, for which both comparisons are false, is refused too.
  if (!(volume >= 0.0f && volume <= 1.0f)) return kAudioQueueErr_InvalidParameter;
  std::lock_guard lock(mutex_);
  volume_ = volume;
  return kNoErr;
}

float AudioQueue::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

OSStatus AudioQueue::streamFormat(StreamFormat& format) const {
  format = format_;
  return kNoErr;
}

OSStatus AudioQueue::maximumPacketSize(std::uint32_t& bytes) const {
  bytes = format_.bytesPerPacket;
  return kNoErr;
}

bool AudioQueue::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void AudioQueue::halt() {
  running_ = false;
  // Makes the next schedule begin a new run at the current time, so the halted span is not counted
  // as played.
  dry_ = true;
  stopping_ = false;
  if (pending_ != 0 && thread_) thread_->runLoop()->cancel(pending_);
  pending_ = 0;
}

void AudioQueue::schedule() {
  // A nonzero pending_ means a cycle is already armed. This keeps it to one at a time, however
  // often callers enqueue or start.
  if (!running_ || pending_ != 0 || !thread_) return;
  if (enqueued_.empty()) {
    dry_ = true;
    return;
  }
  if (dry_) {
    dry_ = false;
    since_ = platform::now();
    framesSince_ = 0;
  }
  const AudioQueueBuffer* head = enqueued_.front();
  const std::uint32_t bytes = output_ ? head->audioDataByteSize : head->audioDataBytesCapacity;
  // Measured from the start of the run instead of from the last callback, so late callbacks add no
  // drift. At 8000 Hz with 2-byte frames, a 1600-byte buffer is 800 frames: the first ends 0.1 s
  // after since_, the second 0.2 s.
  const double end = since_ + (framesSince_ + bytes / format_.bytesPerFrame) / format_.sampleRate;
  // The waiting task must not keep the queue alive; the lock inside holds it only while cycle
  // runs.
  std::weak_ptr<AudioQueue> weak = weak_from_this();
  pending_ = thread_->runLoop()->performAfter(end - platform::now(), [weak] {
    if (auto self = weak.lock()) self->cycle();
  });
}

void AudioQueue::cycle() {
  AudioQueueBuffer* buffer = nullptr;
  float volume = 1.0f;
  {
    std::lock_guard lock(mutex_);
    pending_ = 0;
    // A pause or stop may have taken the lock between the task firing and this point, so the state
    // is checked again.
    if (!running_ || enqueued_.empty()) return;
    buffer = enqueued_.front();
    enqueued_.pop_front();
    volume = volume_;
  }
  // Fetched for each buffer, so a device plugged in or removed mid-run counts from the next one.
  // The shared_ptr keeps it alive through the exchange.
  std::shared_ptr<JackDevice> device = session_->jackDevice();
  const bool bigEndian = format_.isBigEndian();
  const std::uint32_t channels = format_.channelsPerFrame;
  auto* bytes = static_cast<std::uint8_t*>(buffer->audioData);
  const AudioTimeStamp time{sampleTime_, platform::now()};
  // Where this buffer lies on the clock: right after the ones before it.
  double start;
  {
    std::lock_guard lock(mutex_);
    start = since_ + framesSince_ / format_.sampleRate;
  }
  std::uint32_t frames = 0;
  if (output_) {
    frames = buffer->audioDataByteSize / format_.bytesPerFrame;
    if (device) {
      samples_.resize(std::size_t{frames} * channels);
      for (std::size_t i = 0; i < samples_.size(); ++i) {
        samples_[i] = static_cast<std::int16_t>(std::lround(readSample(bytes + i * 2, bigEndian) * volume));
      }
      device->hearAt(start, format_.sampleRate, static_cast<int>(channels), samples_);
    }
  } else {
    frames = buffer->audioDataBytesCapacity / format_.bytesPerFrame;
    // One sample per frame, zero to begin with, so without a device the buffer is filled with
    // silence. The loop below copies each sample to every channel.
    samples_.assign(frames, 0);
    if (device) device->speakAt(start, format_.sampleRate, samples_);
    for (std::uint32_t i = 0; i < frames; ++i) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        writeSample(bytes + (std::size_t{i} * channels + c) * 2, samples_[i], bigEndian);
      }
    }
    buffer->audioDataByteSize = frames * format_.bytesPerFrame;
  }
  sampleTime_ += frames;
  {
    std::lock_guard lock(mutex_);
    // Advanced before the callback: if the callback enqueues, schedule computes the next end from
    // this count, which must already include the buffer just finished.
    framesSince_ += frames;
  }
  if (output_) {
    outputCallback_(*this, buffer);
  } else {
    inputCallback_(*this, buffer, time, frames);
  }
  std::lock_guard lock(mutex_);
  // Checked after the callback, so a buffer enqueued from within it puts off a deferred stop until
  // that one has played too.
  if (output_ && stopping_ && enqueued_.empty()) halt();
  schedule();
}

}  // namespace audio
