// A dictionary kept in a property-list file (the user defaults, the
// settings file of the utility hub): nothing of the file is lost unseen,
// and nothing is kept that could not be read back.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

namespace platform::plist_store {

// What the dictionary file at `path` holds, as far as it can be read; an
// empty dictionary for a missing file. A file that cannot be read is moved
// aside (to "<path>.unreadable", or "<path>.unreadable-2" and so on when
// that is taken) and reads as empty; when only some entries cannot be read,
// the others are kept and a copy of the file is put aside the same way.
// `held` is set when the file could not be put aside: it must then not be
// written over. Each case is logged under `logTag`, the store called
// `what` ("defaults").
Value load(const std::string& path, std::string_view logTag, std::string_view what, bool& held);

// Whether `value` may be kept under `key`: a value nested deeper than
// kMaxValueDepth could not be read back, and is refused with a log line.
bool keepable(std::string_view key, const Value& value, std::string_view logTag);

}  // namespace platform::plist_store
