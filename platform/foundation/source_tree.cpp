// Compiled on its own: the one object that holds the checkout's path.
#include "platform/foundation/source_tree.h"

#ifndef ORIN_SOURCE_DIR
#error "ORIN_SOURCE_DIR must name the source tree"
#endif

namespace platform {

const std::string& sourceTree() {
  static const std::string path = ORIN_SOURCE_DIR;
  return path;
}

}  // namespace platform
