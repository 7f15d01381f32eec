// Where the source tree of this build lies: the default bundle (its
// resources/ folder) and the fixtures of the tests are found there.
#pragma once

#include <string>

namespace platform {

const std::string& sourceTree();

}  // namespace platform
