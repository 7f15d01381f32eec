/*
 * Fills a container's plug-in registry, binding each plug-in class to the name a page calls it by;
 * KzCDVViewController runs it on its own registry when constructed, so the strings must stay as
 * the pages spell them.
 */
#include "app/web/container_plugin.h"

#include "app/web/connection_plugin.h"
#include "app/web/navigation_bar_plugin.h"
#include "app/web/no_op_plugins.h"
#include "app/web/safe_pay_plugin.h"
#include "app/web/user_info_plugin.h"
#include "app/web/web_app_context_plugin.h"

void registerContainerPlugins(web::PluginRegistry& registry) {
  registry.add<ConnectionPlugin>("ConnectionPlugin");
  registry.add<SafePayClass>("SafePayClass");
  registry.add<UserInfoClass>("UserInfoClass");
  registry.add<WebAppContext>("WebAppContext");
  registry.add<NavigationBar>("NavigationBar");
  registry.add<EventListener>("EventListener");
  registry.add<Analysis>("Analysis");
  registry.add<Progress>("Progress");
  registry.add<NavigationClass>("NavigationClass");
  registry.add<MapPlugin>("MapPlugin");
}
