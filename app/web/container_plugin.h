// The application's plug-ins of the web-app container: their common base
// (a container plug-in that the shell can answer, WebAppPlugin) and the
// registry of the services the web apps call, each under its class name:
// "ConnectionPlugin", "SafePayClass", "UserInfoClass", "WebAppContext",
// "NavigationBar", and the do-nothing "EventListener", "Analysis",
// "Progress", "NavigationClass" and "MapPlugin".
#pragma once

#include <string>

#include "app/web/web_app_plugin.h"
#include "platform/web/plugin.h"

class ContainerPlugin : public web::Plugin, public WebAppPlugin {
 public:
  // Evaluates the script in the plug-in's page; from any thread.
  void writeJavascript(const std::string& script) override { web::Plugin::writeJavascript(script); }
};

// Adds every plug-in of the application to the container's registry.
void registerContainerPlugins(web::PluginRegistry& registry);
