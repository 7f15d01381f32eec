/*
 * Checks the services that registerContainerPlugins puts into a registry and how they behave
 * behind a page's container. One test builds each service straight from a registry, while the
 * others go through PluginTestPage, which records the scripts its page receives. That record is
 * the evidence: it stays empty for the actions that answer nothing and holds the exact text a
 * plugin writes.
 */
#include "app/web/container_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/app/web/plugin_test_page.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

class ContainerPluginTest : public OrinTest {};

TEST_F(ContainerPluginTest, EveryServiceOfTheApplicationIsRegistered) {
  web::PluginRegistry registry;
  registerContainerPlugins(registry);
  for (const char* service :
       {"ConnectionPlugin", "SafePayClass", "UserInfoClass", "WebAppContext", "NavigationBar",
        "EventListener", "Analysis", "Progress", "NavigationClass", "MapPlugin"}) {
    ASSERT_TRUE(registry.contains(service)) << service;
    auto plugin = registry.make(service);
    ASSERT_TRUE(plugin) << service;
    // The ones that report to a page can be answered by the shell.
    bool reports =
        std::string(service) == "ConnectionPlugin" || std::string(service) == "SafePayClass" ||
        std::string(service) == "UserInfoClass" || std::string(service) == "WebAppContext" ||
        std::string(service) == "NavigationBar";
    // The cast gives null for a plugin that is no WebAppPlugin, so both directions are checked:
    // SafePayClass must pass it and MapPlugin must fail it.
    EXPECT_EQ(dynamic_cast<WebAppPlugin*>(plugin.get()) != nullptr, reports) << service;
  }
}

TEST_F(ContainerPluginTest, DoNothingActionsAnswerNothing) {
  PluginTestPage page(env);
  const std::pair<const char*, std::vector<const char*>> services[] = {
      {"EventListener", {"addEventListener", "removeEventListener"}},
      {"Analysis", {"event", "jumpPage"}},
      {"Progress", {"open", "close"}},
      {"NavigationClass",
       {"setDefaultBackFunction", "setSlaverightTitle", "setRightIcon", "setLeftTitle",
        "setLeftIcon", "setCenterItemAction", "setRightItemAction", "setLeftItemAction",
        "setCenterItemTitle", "setRightItemTitle", "pushWindow", "popWindow", "popToRoot"}},
      {"MapPlugin", {"location", "route"}},
      {"SafePayClass", {"callSafepayService"}},
      {"WebAppContext", {"go"}},
  };
  for (const auto& [service, actions] : services) {
    for (const char* action : actions) {
      // Checked before the call, because an action the plugin lacks could leave the page just as
      // silent as one that does nothing.
      EXPECT_TRUE(page.container->getCommandInstance(service)->hasAction(action))
          << service << "." << action;
      page.call(service, action, Value::array({"x", {{"y", 1}}}));
    }
  }
  // Deferred work has to run first, or a late answer would slip past the check below.
  env.runUntilIdle();
  EXPECT_TRUE(page.scripts().empty()) << ::testing::PrintToString(page.scripts());
}

TEST_F(ContainerPluginTest, ThePaymentResultReachesThePageThroughTheShellsView) {
  PluginTestPage page(env);
  std::shared_ptr<WebAppPlugin> plugin =
      std::dynamic_pointer_cast<WebAppPlugin>(page.container->getCommandInstance("SafePayClass"));
  ASSERT_TRUE(plugin);
  plugin->writeJavascript("cancelOrder();");
  // The script must arrive unchanged, and without the event loop being run in between.
  EXPECT_EQ(page.scripts(), (std::vector<std::string>{"cancelOrder();"}));
}

}  // namespace
