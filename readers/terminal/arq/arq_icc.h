// The terminal's chip-card slot (type 0x04): one command reports whether a
// card sits in it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

// The slot's answer is 5 status bytes: bit 0 of the first says a card is
// present, bit 0 of the fifth that it is worked contactless; the other bits
// are the terminal's.
class ArqIccCpp : public ArqServerFunction {
 public:
  static constexpr int kStatusBytes = 5;
  using ArqServerFunction::ArqServerFunction;

  // The 5 bytes into the buffer: 0; -1 exchange failed; -2 no buffer or a
  // capacity under 5 (nothing is sent); -3 any other code or fewer than 5
  // bytes.
  int iccPresent(std::uint8_t* status, int capacity);
};

class ArqIcc {
 public:
  explicit ArqIcc(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqIcc();

  // The 5 bytes are returned only on success.
  int iccPresent(std::optional<platform::bytes::Bytes>& status);

 private:
  std::unique_ptr<ArqIccCpp> pCppObj;
};
