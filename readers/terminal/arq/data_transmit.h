// The sending side of the frame service: whatever carries a whole frame to
// the terminal implements DataTransmit; the service holds it through a
// DataTransmitWrapper.
#pragma once

#include <cstdint>
#include <memory>

class DataTransmit {
 public:
  virtual ~DataTransmit() = default;
  // Takes a copy of the frame for sending and answers how many bytes it
  // took; the service counts a send as good only when that is the whole
  // frame. Called on the command's thread with the frame service's lock
  // held: the answer must come in on another thread.
  virtual std::int32_t _arq_send_frame(const std::uint8_t* bytes, std::int32_t len) = 0;
};

// Holds the sender without owning it (the sender lives as long as the link
// it stands for).
class DataTransmitWrapper {
 public:
  explicit DataTransmitWrapper(std::weak_ptr<DataTransmit> transmit);
  // The sender's count; -1 when the sender is gone.
  std::int32_t _arq_send_frame(const std::uint8_t* bytes, std::int32_t len);

 private:
  std::weak_ptr<DataTransmit> transmit_;
};
