/*
 * Draws unbiased random indexes for the shuffle templates, leaving 32-bit bounds to the platform
 * and looping only for larger ones.
 */
#include "app/widgets/ns_array_shuffling.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/foundation/bytes.h"

std::size_t shuffleRandomIndex(std::size_t bound) {
  if (bound <= 1) return 0;
  if (bound <= std::numeric_limits<std::uint32_t>::max()) {
    return platform::bytes::randomUniform(static_cast<std::uint32_t>(bound));
  }
  // Rejection sampling over 64-bit draws for the (theoretical) huge arrays.
  const std::uint64_t b = bound;
  // The limit is a multiple of b, so below it each remainder comes up equally often; draws from
  // the limit up are discarded.
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % b;
  for (;;) {
    const auto bytes = platform::bytes::randomBytes(sizeof(std::uint64_t));
    std::uint64_t r = 0;
    std::memcpy(&r, bytes.data(), sizeof r);
    if (r < limit) return static_cast<std::size_t>(r % b);
  }
}
