/*
 * Forwards a frame through a weak reference, locked for the whole call so that the sender cannot
 * be destroyed midway.
 */
#include "readers/terminal/arq/data_transmit.h"

DataTransmitWrapper::DataTransmitWrapper(std::weak_ptr<DataTransmit> transmit)
    : transmit_(std::move(transmit)) {}

std::int32_t DataTransmitWrapper::_arq_send_frame(const std::uint8_t* bytes, std::int32_t len) {
  auto transmit = transmit_.lock();
  if (!transmit) return -1;
  return transmit->_arq_send_frame(bytes, len);
}
