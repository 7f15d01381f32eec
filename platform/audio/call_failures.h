// The test face's failing calls: a call of the given kind answers the
// status a test set, until the test sets 0 again.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/audio_types.h"
#include "platform/foundation/singleton.h"

namespace audio {

template <class Call>
class CallFailures {
 public:
  // The failures shared by every object of a kind (all units, all queues).
  static std::shared_ptr<CallFailures> shared() {
    static platform::Singleton<CallFailures> s;
    return s.get([] { return std::make_shared<CallFailures>(); });
  }

  OSStatus of(Call call) const {
    std::lock_guard lock(mutex_);
    auto it = statuses_.find(call);
    return it == statuses_.end() ? kNoErr : it->second;
  }
  void set(Call call, OSStatus status) {
    std::lock_guard lock(mutex_);
    if (status == kNoErr) {
      statuses_.erase(call);
    } else {
      statuses_[call] = status;
    }
  }

 private:
  mutable std::mutex mutex_;
  std::map<Call, OSStatus> statuses_;
};

}  // namespace audio
