// The inspector: what a person sees, as text. Each view kind describes
// itself into an Inspection; the inspector walks the visible screen.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class View;
class ViewController;
class Window;

class Inspection {
 public:
  // One line at the current depth.
  void line(std::string text);
  void indent() { ++depth_; }
  void outdent() {
    if (depth_ > 0) --depth_;
  }
  // Describes a view and, when it lets the inspector go on, its visible
  // subviews in reading order (top to bottom, then left to right).
  void view(const View& view);
  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;

  // "text" in double quotes, line breaks shown as \n.
  static std::string quote(std::string_view text);

 private:
  std::vector<std::string> lines_;
  int depth_ = 0;
};

// What lies over a window's screens: its subviews other than the views of
// the root screen and of the screens presented over it (progress
// indicators, panels, a screen's view laid straight over the window).
std::vector<std::shared_ptr<View>> overlayViews(const Window& window);
// What lies over the top screen inside its navigation controller's view:
// that view's subviews other than the screen's view and the navigation
// bar (a panel a screen laid over the whole stack, bar included).
std::vector<std::shared_ptr<View>> navigationOverlayViews(ViewController& top);

// The whole visible state of the application: windows' top screen with
// its bars, alerts and sheets, progress indicators, the open keyboard's
// input view.
std::string inspectApplication();
// One view tree.
std::string inspectView(const View& view);

}  // namespace ui
