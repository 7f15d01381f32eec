// A test environment (virtual clock, main run loop, fresh services, a data
// root of its own) for the whole of a fuzzing process, for harnesses whose
// parser keeps no state from one input to the next that matters: made on
// first use and never torn down, because at exit the services' own statics
// go first and a teardown after them would reach into them. Only its data
// root is removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foundation/log.h"
#include "platform/foundation/test_environment.h"

namespace fuzz {

inline platform::TestEnvironment& processEnvironment() {
  static platform::TestEnvironment* const env = [] {
    auto* made = new platform::TestEnvironment();
    platform::setLogLevel(platform::LogLevel::Off);
    static const std::string* const root = new std::string(made->dataRoot());
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(*root, error);
    });
    return made;
  }();
  return *env;
}

}  // namespace fuzz
