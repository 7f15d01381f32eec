// The frame sender of the terminal API: hands each frame of the frame
// service to the Bluetooth LE link. A frame is written on the command's
// own thread, so frames reach the link in the order they were sent.
#pragma once

#include <cstdint>
#include <memory>

#include "readers/terminal/arq/data_transmit.h"

class DataTransmitImp : public DataTransmit {
 public:
  static constexpr const char* TAG = "DataTransmitImp";

  static std::shared_ptr<DataTransmitImp> sharedInstance();

  // Writes the frame and answers its length; 0 (nothing taken, so the
  // exchange fails at once) while the link is not ready, and -1 on the
  // main thread, which delivers the answers and must never wait for one.
  std::int32_t _arq_send_frame(const std::uint8_t* bytes, std::int32_t len) override;
};
