// orin: the application in a terminal.
#include <iostream>

#include "platform/foundation/log.h"
#include "tools/orin/host.h"
#include "tools/orin/placeholder_delegate.h"

int main(int argc, char** argv) {
  auto options = orin::parseHostOptions(argc, argv, std::cerr);
  if (!options) return 2;
  platform::setLogLevel(platform::LogLevel::Warning);
  orin::Host host(*options, orin::makePlaceholderDelegate, std::cout);
  return host.run();
}
