/*
 * Runs libxml2's parser setup once; callers arriving meanwhile wait for it.
 */
#include "platform/foundation/xml_library.h"

#include <libxml/parser.h>

#include <mutex>

namespace platform {

void initXmlLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace platform
