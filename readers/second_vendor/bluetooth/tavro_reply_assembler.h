// Reassembles the reader's 'm' frames from the values the module notifies
// (at most 20 bytes each): the first value of a frame begins with 0x6D, the
// payload length L follows in two bytes (big-endian), and the frame is
// whole at L + 4 bytes, its last byte the XOR of all before it. A first
// value too short to hold the length waits for the next one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readers/second_vendor/audio/tavro_hex.h"

class TavroReplyAssembler {
 public:
  enum class Outcome {
    Ignored,      // an empty value
    Dropped,      // a first value that is no frame start
    Waiting,      // a frame in progress
    Frame,        // a whole frame whose check byte matches: take it
    LengthError,  // more bytes than the frame's length says
    CheckError,   // a whole frame whose check byte differs
  };

  // One notified value. Every outcome but Waiting ends the frame.
  Outcome feed(tavro::ByteView value);
  // The frame Frame completed ('m' to check byte); valid until the next feed.
  tavro::Bytes takeFrame() { return std::move(frame_); }
  bool inProgress() const { return accepting_; }
  // Drops a frame in progress.
  void reset();
  // Bytes received of the frame in progress, and its payload length (-1
  // while the length is not yet there).
  int acceptDatalen() const { return static_cast<int>(buffer_.size()); }
  int acceptDataSumLen() const { return sumLen_; }

 private:
  Outcome judge();

  bool accepting_ = false;
  int sumLen_ = -1;
  tavro::Bytes buffer_;
  tavro::Bytes frame_;
};
