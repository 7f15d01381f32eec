// The application's own pieces that the reader code shows, reached without
// knowing them (the application sits above the readers): the navigation
// controller its screens go in, the shared progress indicator it stops when
// a reader answers, and the application's one-button alert. The reader
// screens' library installs them with the screens; until then plain
// platform pieces stand in (a platform navigation controller, no indicator
// to stop, a platform alert with one button "确定"). Main thread only, as screens are.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace readers {

struct ApplicationLook {
  // A new navigation controller with the screen as its root.
  std::function<std::shared_ptr<ui::NavigationController>(const std::shared_ptr<ui::ViewController>&)>
      navigationWithRoot;
  // Hides the shared progress indicator, if one shows.
  std::function<void()> stopProgress;
  // Shows an alert with the title (none when empty) and the message.
  std::function<void(const std::string& title, const std::string& message)> alert;
};

// Installs the application's pieces; an empty member keeps the stand-in.
void setApplicationLook(ApplicationLook look);

std::shared_ptr<ui::NavigationController> navigationWithRoot(const std::shared_ptr<ui::ViewController>& root);
void stopProgress();
void alert(const std::string& title, const std::string& message);

}  // namespace readers
