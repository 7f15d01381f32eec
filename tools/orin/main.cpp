// orin: the application in a terminal. The host composes the application
// from its libraries: every screen opened by class name, the services the
// connection reaches the layers above it by, and the deployment's server
// configuration; then it launches the application delegate.
#include <iostream>
#include <memory>
#include <string>

#include "account/account_screens.h"
#include "app/shell/app_screens.h"
#include "app/shell/orin_app_delegate.h"
#include "checkout/request_order_view_controller.h"
#include "platform/foundation/log.h"
#include "readers/facade/qk_pos_manager.h"
#include "server/server_configuration.h"
#include "tools/orin/host.h"

namespace {

std::shared_ptr<ui::ApplicationDelegate> composeApplication(const orin::HostOptions& options) {
  registerAppScreens();
  registerCheckoutScreens();
  registerAccountScreens();
  QKPOSManager::installServices();

  auto delegate = std::make_shared<OrinAppDelegate>();
  std::string path = options.config.empty() ? orin::defaultConfigPath() : options.config;
  std::string error;
  auto configuration = ServerConfiguration::load(path, &error);
  if (configuration && configuration->apply(&error)) {
    delegate->setDeployment({configuration->endpoint, configuration->newsBaseUrl,
                             configuration->partnerStartPage, configuration->partnerOrigin});
  } else {
    std::cerr << "orin: " << error << "; the servers are not configured (scripts/setup writes "
              << orin::defaultConfigPath() << ")\n";
  }
  return delegate;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = orin::parseHostOptions(argc, argv, std::cerr);
  if (!options) return 2;
  platform::setLogLevel(platform::LogLevel::Warning);
  orin::Host host(*options, [&options] { return composeApplication(*options); }, std::cout);
  return host.run();
}
