// Test entry: tests are silent unless ORIN_LOG asks for a level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::setLogLevel(platform::LogLevel::Off);
  if (const char* level = std::getenv("ORIN_LOG")) {
    std::string l = level;
    if (l == "debug") platform::setLogLevel(platform::LogLevel::Debug);
    if (l == "info") platform::setLogLevel(platform::LogLevel::Info);
    if (l == "warning") platform::setLogLevel(platform::LogLevel::Warning);
  }
  return RUN_ALL_TESTS();
}
