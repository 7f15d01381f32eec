// Padding-byte generator of the RSA block formatting: MD5 over a 128-bit
// state that is seeded by R_RandomUpdate and stepped after every output block.
#pragma once

namespace server::crypto {

inline constexpr int RE_NEED_RANDOM = 0x0408;

// Seed bytes that must be fed before output may be drawn.
inline constexpr unsigned int RANDOM_BYTES_NEEDED = 256;

struct R_RANDOM_STRUCT {
  unsigned int bytesNeeded;
  unsigned char state[16];  // 128-bit number, most significant byte first
  unsigned int outputAvailable;
  unsigned char output[16];
};

void R_RandomInit(R_RANDOM_STRUCT* randomStruct);
// Adds the MD5 of the seed bytes to the state and lowers the need by `len`.
void R_RandomUpdate(R_RANDOM_STRUCT* randomStruct, const unsigned char* block, unsigned int len);
void R_GetRandomBytesNeeded(unsigned int* bytesNeeded, const R_RANDOM_STRUCT* randomStruct);
// 0, or RE_NEED_RANDOM while seed bytes are still needed.
int R_GenerateBytes(unsigned char* block, unsigned int len, R_RANDOM_STRUCT* randomStruct);

}  // namespace server::crypto
