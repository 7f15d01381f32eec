/*
 * Hands each message to the open file, if there is one, and to a bounded queue under one mutex, so
 * that both keep the same order and threads may deliver and look up at once.
 */
#include "tools/payserver/outbox.h"

#include <unistd.h>

#include "tools/payserver/owner_files.h"

namespace payserver {

Outbox::~Outbox() {
  if (file_) std::fclose(file_);
}

bool Outbox::writeTo(const std::string& file, std::string* error) {
  std::string why;
  const int fd = openOwnerOnlyToAppend(file, &why);
  std::FILE* opened = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (!opened) {
    if (error) *error = "cannot write the outbox: " + (fd < 0 ? why : file);
    // fdopen takes the descriptor over only when it succeeds; otherwise it is still ours to close.
    if (fd >= 0) ::close(fd);
    return false;
  }
  std::lock_guard lock(mutex_);
  // The old file goes only once the new one is open: a failed call leaves it in use.
  if (file_) std::fclose(file_);
  file_ = opened;
  return true;
}

void Outbox::deliver(const MobileMac& sent) {
  Message message{sent.mobileNo, sent.appType, sent.code,
                  "您的验证码是" + sent.code + "，5分钟内有效", sent.sentAt};
  std::lock_guard lock(mutex_);
  if (file_) {
    std::fprintf(file_, "text message to %s (%s): %s\n", message.mobileNo.c_str(),
                 message.appType.c_str(), message.text.c_str());
    std::fflush(file_);
  }
  messages_.push_back(std::move(message));
  if (messages_.size() > kKept) messages_.pop_front();
}

std::optional<Outbox::Message> Outbox::last(const std::string& mobileNo,
                                            const std::string& appType) const {
  std::lock_guard lock(mutex_);
  // Newest first, so that a code sent again hides the earlier one.
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (it->mobileNo == mobileNo && it->appType == appType) return *it;
  }
  return std::nullopt;
}

}  // namespace payserver
