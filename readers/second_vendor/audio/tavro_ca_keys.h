// The two CA public keys the CA-key download gives the reader, one card
// scheme's keys of index 03 and 02. Each page is one record: a leading
// 0x31, then the TLVs 9F06 (RID), 9F22 (index), DF05 (expiry, yyyymmdd),
// DF06 (hash algorithm), DF07 (key algorithm), DF02 (modulus), DF04
// (exponent) and DF03 (the SHA-1 check value over RID, index, modulus and
// exponent).
#pragma once

#include "readers/second_vendor/audio/tavro_hex.h"

namespace tavro {

// Page 0 the key of index 03, page 1 the key of index 02; nothing for others.
Bytes caKeyPage(int page);

}  // namespace tavro
