/*
 * Keeps a process-wide table from class names to factories, guarded by one mutex, and builds
 * screens from it on request.
 */
#include "platform/ui/class_registry.h"

#include <map>
#include <mutex>

namespace ui {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ScreenFactory> factories;
};

Registry& registry() {
  // Created on first use and never deleted, so it works during static initialisation and at exit.
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

void registerScreenClass(const std::string& className, ScreenFactory factory) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering a name again replaces its factory.
  r.factories[className] = std::move(factory);
}

std::shared_ptr<ViewController> createScreen(const std::string& className) {
  // The factory is copied out and run after the lock is released: a screen whose constructor uses
  // the registry would otherwise lock the same mutex twice.
  ScreenFactory factory;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(className);
    if (it == r.factories.end()) return nullptr;
    factory = it->second;
  }
  return factory ? factory() : nullptr;
}

bool isScreenClassRegistered(const std::string& className) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.factories.count(className) != 0;
}

std::vector<std::string> registeredScreenClasses() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  // The map keeps its keys sorted, so the names come out in order, without duplicates.
  for (const auto& [name, f] : r.factories) names.push_back(name);
  return names;
}

}  // namespace ui
