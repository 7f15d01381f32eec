#include "server/crypto/r_stdlib.h"

#include <cstring>

namespace server::crypto {

void R_memset(void* output, int value, unsigned int len) {
  if (!len) return;
  std::memset(output, value, len);
  // A fill that clears secret data must happen even when the buffer is not
  // read again: the barrier makes the compiler assume it is.
  asm volatile("" : : "r"(output) : "memory");
}

void R_memcpy(void* output, const void* input, unsigned int len) {
  if (len) std::memmove(output, input, len);
}

}  // namespace server::crypto
