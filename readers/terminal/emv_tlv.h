// The data elements in the answers of the terminal's EMV kernel: BER-TLV
// objects as EMV codes them (Book 3, Annex B).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/bytes.h"

// The value of the first top-level object with the tag (its bytes with the
// first in the highest place: 0x5F24). Tags run on while a first byte has
// its low five bits set and while a later byte has its top bit set;
// lengths are one byte below 0x80 or follow 0x81, 0x82 or 0x83; 00 bytes
// between objects are padding. Nothing when the tag is not there or
// the bytes before it (or its own) are no TLV.
std::optional<platform::bytes::Bytes> emvTlvValue(platform::bytes::ByteView tlv, std::uint32_t tag);
