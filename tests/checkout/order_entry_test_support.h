// The order-entry screens as a person meets them: opened by class name on
// the checkout's navigation stack (as a menu entry opens them), with the
// member signed in at the stand-in payment server; short messages read off
// the screen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "platform/ui/class_registry.h"
#include "server/models/model_trade_control.h"
#include "tests/checkout/checkout_test_support.h"

namespace order_entry_test {

using checkout_test::kMember;

class OrderEntryTest : public checkout_test::CheckoutTest {
 protected:
  // The screen registered as `className`, pushed over the starting screen.
  template <class T>
  std::shared_ptr<T> open(const std::string& className) {
    auto screen = std::dynamic_pointer_cast<T>(ui::createScreen(className));
    EXPECT_TRUE(screen) << className << " is not registered";
    if (!screen) return nullptr;
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }

  // A short message ("hud") on the screen now.
  bool showsMessage(const std::string& text) const {
    return driver.screen().find("hud \"" + text + "\"") != std::string::npos;
  }
  bool showsAnyMessage() const { return driver.screen().find("hud \"") != std::string::npos; }
  // Lets the short messages go.
  void letMessagesGo() { env.advance(3); }

  // The server switches an action without an order off.
  static void switchOff(const std::string& key) {
    ModelTradeControl::setModelTradeControlData({{key, {{"status", "1"}, {"reason", "系统维护中"}}}});
  }

  // Another user known to the server.
  void addUser(const platform::Value& user) {
    auto stored = server.control({{"user", user}});
    EXPECT_TRUE(platform::boolOf(stored, "ok")) << stored.dump();
  }
};

// A copy of the application's bundle in the test's data root, its files
// linked to the source tree's, with some files written anew (an edition
// file, an Info.plist). Made the main bundle.
inline void useBundleWith(const platform::TestEnvironment& env,
                          const std::map<std::string, std::string>& files) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(platform::TestEnvironment::sourceRoot()) / "resources";
  const fs::path root = fs::path(env.dataRoot()) / "bundle";
  fs::create_directories(root);
  for (const auto& entry : fs::directory_iterator(source)) {
    const std::string name = entry.path().filename().string();
    if (files.count(name) == 0) fs::create_symlink(entry.path(), root / name);
  }
  for (const auto& [name, text] : files)
    ASSERT_TRUE(platform::writeFileAtomically((root / name).string(), text)) << name;
  platform::Bundle::setMainBundleRoot(root.string());
}

// An edition file naming only the edition.
inline std::string editionFile(const std::string& code) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>englishName</key><string>)" +
         code + "</string></dict></plist>";
}

}  // namespace order_entry_test
