// Where the reader code puts its modal screens: on top of what the user
// sees in the application's window.
#pragma once

#include <memory>

namespace ui {
class ViewController;
}

namespace readers {

// The root screen of the key window (or, when the key window has none, of
// the highest window that has one).
std::shared_ptr<ui::ViewController> rootScreen();
// The screen on top of the root's chain of presented screens.
std::shared_ptr<ui::ViewController> topPresentedScreen();

}  // namespace readers
