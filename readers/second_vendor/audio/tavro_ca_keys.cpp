#include "readers/second_vendor/audio/tavro_ca_keys.h"

namespace tavro {

namespace {

// Test keys of the published sizes (the scheme's own keys were not at hand):
// RSA moduli of 1152 (index 03) and 1024 bits (index 02), exponent 3, valid
// to 2030-12-31; DF03 is the SHA-1 over RID, index, modulus and exponent.
constexpr const char* kTavroCaKey03 =
    "319f0605a0000003339f220103df050420301231df060101df070101df028190b19728f9cf5d44faf7d4b9eba081b78f"
    "196afb2d037fa33aa01e23a7fcb97a281f63ab25af4267a8e1dd21274c3f9171f61f83c0531130da9f80733f98f9c4ea"
    "9ae6db31d5ad48d4e766c5c463dae7050d4263959a859ac651e693a4daa1ad006968474811e78ee753c2f0a790f0365d"
    "76f563c2e8d10df95f57639ef210a1371da76ce0565f8041bbc3eff4f06f5ff3df040103df03141916999ab6af910b28"
    "fe1c4aba8767b6b7bacc1e";

constexpr const char* kTavroCaKey02 =
    "319f0605a0000003339f220102df050420301231df060101df070101df028180b14d52fd877d2f07b52ca8d9719a95d3"
    "2767f5b7d8e03c1585a5cfd6dad01f796189b959335d3884eb5bd803cde792641f5e0b91e4871cfd890bad69ea9918ba"
    "dab2abb6a17f7843f33776a0aba09646890b2adfd96d46c137eab241dd6c4c9d35551de3b7072031de558537dd6de207"
    "1641fe6a8d314cfc8fcd42201a2584a7df040103df03140d341b6532c0953856429c1d1a7b9f3d4f563aab";

}  // namespace

Bytes caKeyPage(int page) {
  switch (page) {
    case 0:
      return hexToBytes(kTavroCaKey03);
    case 1:
      return hexToBytes(kTavroCaKey02);
    default:
      return {};
  }
}

}  // namespace tavro
