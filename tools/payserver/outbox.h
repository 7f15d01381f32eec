// The stand-in of the members' phones: every text message the bank sends
// is delivered here. The last messages are kept in memory, for the control
// interface to hand to tests, and each is appended to a file when one is
// given (where scripts/run's user reads the codes). The bank never reads
// the outbox back to decide anything: its own state keeps codes hashed.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "tools/payserver/model.h"

namespace payserver {

class Outbox {
 public:
  // Messages kept in memory, the oldest going first.
  static constexpr std::size_t kKept = 1000;

  struct Message {
    std::string mobileNo;
    std::string appType;  // the template
    std::string code;
    std::string text;  // what the phone shows
    double sentAt = 0;
  };

  Outbox() = default;
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Appends every message delivered from now on to the file, which only
  // its owner may read: made with mode 0600 when new, made so when it is
  // not (owner_files.h). False, with the reason, when it cannot be opened
  // or is refused (a symbolic link, a file of another user).
  bool writeTo(const std::string& file, std::string* error);

  void deliver(const MobileMac& sent);
  // The last message to the number of the template; nothing when none is kept.
  std::optional<Message> last(const std::string& mobileNo, const std::string& appType) const;

 private:
  mutable std::mutex mutex_;
  std::deque<Message> messages_;
  std::FILE* file_ = nullptr;
};

}  // namespace payserver
