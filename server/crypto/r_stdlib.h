// Plain byte fill and byte copy for the RSA modules. R_memset is never
// optimised away, so it can clear keys, blocks and generator state.
#pragma once

namespace server::crypto {

void R_memset(void* output, int value, unsigned int len);
void R_memcpy(void* output, const void* input, unsigned int len);

}  // namespace server::crypto
