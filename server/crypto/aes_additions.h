// AES-256 in CBC mode with a zero initialisation vector and PKCS#7 padding.
// The key is the key text's UTF-8 bytes, zero-padded to 32 bytes.
#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace server::crypto {

// Nothing when the key text is longer than 32 bytes.
std::optional<platform::bytes::Bytes> AES256EncryptWithKey(platform::bytes::ByteView data,
                                                          std::string_view key);
// Nothing as well when the data is not whole blocks or its padding is wrong.
std::optional<platform::bytes::Bytes> AES256DecryptWithKey(platform::bytes::ByteView data,
                                                          std::string_view key);

}  // namespace server::crypto
