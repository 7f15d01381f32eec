// Screens by class name: the launcher and menu files open screens by the
// name of their class.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class ViewController;

using ScreenFactory = std::function<std::shared_ptr<ViewController>()>;

// Registrations are facts of the code and last for the whole process.
void registerScreenClass(const std::string& className, ScreenFactory factory);
// A new screen of the class, or nothing for an unknown name.
std::shared_ptr<ViewController> createScreen(const std::string& className);
bool isScreenClassRegistered(const std::string& className);
std::vector<std::string> registeredScreenClasses();

// Registers `T` (default-constructible) under `name`.
template <class T>
void registerScreen(const std::string& name) {
  registerScreenClass(name, [] { return std::make_shared<T>(); });
}

}  // namespace ui
