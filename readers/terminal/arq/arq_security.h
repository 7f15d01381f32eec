// The terminal's security status (type 0x07): 8 bytes whose meaning is the
// terminal's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

class ArqSecurityCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  // The 8 status bytes into the buffer: 0; -1 exchange failed; -2 no
  // buffer; -3 the terminal failed (0x0701); -4 any other answer, or a
  // buffer under 8 bytes.
  int getStatus(std::uint8_t* buffer, int capacity);
};

class ArqSecurity {
 public:
  explicit ArqSecurity(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqSecurity();

  // The 8 bytes are returned only on success.
  int getStatus(std::optional<platform::bytes::Bytes>& status);

 private:
  std::unique_ptr<ArqSecurityCpp> pCppObj;
};
