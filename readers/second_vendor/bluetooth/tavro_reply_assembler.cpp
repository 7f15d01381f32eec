/*
 * Collects notified values in one buffer. feed opens a frame or appends to it, then judge checks
 * whether the length is known and reached; any verdict but Waiting passes through reset.
 */
#include "readers/second_vendor/bluetooth/tavro_reply_assembler.h"

#include "readers/second_vendor/audio/tavro_reply.h"

TavroReplyAssembler::Outcome TavroReplyAssembler::feed(tavro::ByteView value) {
  if (value.empty()) return Outcome::Ignored;
  if (!accepting_) {
    if (value[0] != tavro::kReplyMarker) return Outcome::Dropped;
    accepting_ = true;
    buffer_.assign(value.begin(), value.end());
  } else {
    buffer_.insert(buffer_.end(), value.begin(), value.end());
  }
  return judge();
}

TavroReplyAssembler::Outcome TavroReplyAssembler::judge() {
  if (sumLen_ < 0) {
    if (buffer_.size() < 3) return Outcome::Waiting;
    sumLen_ = buffer_[1] << 8 | buffer_[2];
  }
  // Length bytes 0x01 0x02 give sumLen_ 258 and whole 262: marker, two length bytes, payload,
  // check byte.
  const std::size_t whole = static_cast<std::size_t>(sumLen_) + 4;
  if (buffer_.size() < whole) return Outcome::Waiting;
  Outcome outcome = Outcome::LengthError;
  if (buffer_.size() == whole) {
    std::uint8_t check = 0;
    for (std::size_t i = 0; i + 1 < whole; ++i) check ^= buffer_[i];
    outcome = check == buffer_.back() ? Outcome::Frame : Outcome::CheckError;
  }
  // Must precede reset, which clears buffer_; the swap hands the finished bytes to frame_ without
  // copying.
  if (outcome == Outcome::Frame) frame_.swap(buffer_);
  reset();
  return outcome;
}

void TavroReplyAssembler::reset() {
  accepting_ = false;
  sumLen_ = -1;
  buffer_.clear();
}
