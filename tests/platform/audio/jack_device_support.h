// A device for the jack tests: its microphone line counts up from 1, and it
// keeps what it heard, with the rate, the channels and the thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/audio/audio_session.h"

namespace jack_test {

// The unit calls hear and speak on its render thread while a test reads from its own, so both
// calls and all getters take the one mutex.
class CountingDevice : public audio::JackDevice {
 public:
  void hear(double sampleRate, int channels, std::span<const std::int16_t> samples) override {
    std::lock_guard lock(mutex_);
    heardRate_ = sampleRate;
    heardChannels_ = channels;
    // Appended as delivered, so a stereo stream stays interleaved and holds two entries per frame.
    heard_.insert(heard_.end(), samples.begin(), samples.end());
    heardOn_ = std::this_thread::get_id();
  }
  void speak(double sampleRate, std::span<std::int16_t> samples) override {
    std::lock_guard lock(mutex_);
    spokenRate_ = sampleRate;
    // The count runs on across calls, so a test can spot a lost or repeated sample. Past 32767 the
    // cast wraps: 32768 is stored as -32768.
    for (auto& s : samples) s = static_cast<std::int16_t>(++next_);
  }

  std::vector<std::int16_t> heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  double heardRate() const {
    std::lock_guard lock(mutex_);
    return heardRate_;
  }
  int heardChannels() const {
    std::lock_guard lock(mutex_);
    return heardChannels_;
  }
  double spokenRate() const {
    std::lock_guard lock(mutex_);
    return spokenRate_;
  }
  // The 64-bit counter does not wrap with the samples, so it is the total number spoken so far.
  std::int64_t spoken() const {
    std::lock_guard lock(mutex_);
    return next_;
  }
  std::thread::id heardOn() const {
    std::lock_guard lock(mutex_);
    return heardOn_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::int16_t> heard_;
  double heardRate_ = 0;
  int heardChannels_ = 0;
  double spokenRate_ = 0;
  std::int64_t next_ = 0;
  std::thread::id heardOn_;
};

}  // namespace jack_test
