// The device's network traffic so far: bytes received and sent over its
// interfaces, loopback left out.
#pragma once

#include <cstdint>

class NVIOFlowBytes {
 public:
  // Received plus sent bytes of every link record that is up or running,
  // carries counters and is not a loopback ("lo..."). The counters are 32
  // bits and so is the sum (it wraps); 0 when the list cannot be read.
  std::int64_t intgetInterfaceBytes() const;
};
