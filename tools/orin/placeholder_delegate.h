// The application delegate the host runs until the application's own
// start-up exists: one window with a minimal root screen.
#pragma once

#include <memory>

namespace ui {
class ApplicationDelegate;
}

namespace orin {

std::shared_ptr<ui::ApplicationDelegate> makePlaceholderDelegate();

}  // namespace orin
