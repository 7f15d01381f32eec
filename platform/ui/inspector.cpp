/*
 * Turns the visible interface into indented lines of text. Inspection::view lets a view describe
 * itself and then recurses into its children, with all output going to one list of lines at one
 * shared depth. inspectApplication builds on that in a fixed order: the top screen with its bars,
 * views laid over the screens, alerts and sheets, and last the keyboard of the field being edited.
 * The overlay helpers leave out the screens' own views, because the top controller describes
 * itself.
 */
#include "platform/ui/inspector.h"

#include <algorithm>

#include "platform/ui/view.h"

namespace ui {

void Inspection::line(std::string text) {
  lines_.push_back(std::string(static_cast<std::size_t>(depth_) * 2, ' ') + std::move(text));
}

void Inspection::view(const View& v) {
  // A skipped view takes its whole subtree with it; an alpha of 0.01 or less counts as hidden.
  if (v.isHidden() || v.alpha() <= 0.01) return;
  v.describe(*this);
  if (!v.describesSubviews()) return;
  std::vector<const View*> children;
  for (const auto& sub : v.subviews()) children.push_back(sub.get());
  // Stable, so children with the same origin keep their subview order. Tops are compared exactly:
  // origins (50, 10), (0, 20), (0, 10) come out as (0, 10), (50, 10), (0, 20), and a child half a
  // point lower follows its neighbour whatever its x.
  std::stable_sort(children.begin(), children.end(), [](const View* a, const View* b) {
    if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
    return a->frame().x() < b->frame().x();
  });
  for (const View* child : children) view(*child);
}

std::string Inspection::text() const {
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

std::string Inspection::quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Escaping keeps a quoted text on one output line; a CR LF pair gives a single \n. Quote marks
    // inside the text pass through unchanged.
    if (c == '\n') out += "\\n";
    else if (c == '\r') continue;
    else out += c;
  }
  return out + "\"";
}

std::string inspectView(const View& view) {
  Inspection out;
  out.view(view);
  return out.text();
}

}  // namespace ui

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

namespace ui {

namespace {

// Builds the bar's line, such as nav "Inbox" [< Back] [Edit] | [Add]: the title, the back button,
// the left items, then the right items after the bar sign.
std::string navigationLine(NavigationController& nav, ViewController& top) {
  const NavigationItem& item = top.navigationItem();
  std::string title;
  if (item.titleView()) {
    // Depth-first search, in subview order, for the first non-empty text. It is a std::function
    // because the lambda has to call itself.
    std::function<std::string(const View&)> firstText = [&](const View& v) -> std::string {
      if (!v.isVisibleInTree()) return {};
      if (std::string t = v.visibleText(); !t.empty()) return t;
      for (const auto& sub : v.subviews()) {
        if (std::string t = firstText(*sub); !t.empty()) return t;
      }
      return {};
    };
    title = firstText(*item.titleView());
  }
  // Reached without a title view or when it has no visible text: the item's title wins, then the
  // controller's.
  if (title.empty()) title = item.title().empty() ? top.title() : item.title();
  std::string line = "nav " + Inspection::quote(title);
  std::vector<std::string> left;
  if (nav.showsBackButton()) left.push_back("< " + nav.backButtonTitle());
  // Spaces between items show nothing.
  auto isSpace = [](const BarButtonItem& i) {
    return i.systemItem() == BarButtonSystemItem::FixedSpace || i.systemItem() == BarButtonSystemItem::FlexibleSpace;
  };
  for (const auto& i : item.leftBarButtonItems()) {
    if (!isSpace(*i)) left.push_back(i->label());
  }
  for (const auto& l : left) line += " [" + l + "]";
  if (!item.rightBarButtonItems().empty()) {
    line += " |";
    for (const auto& i : item.rightBarButtonItems()) {
      if (!isSpace(*i)) line += " [" + i->label() + "]";
    }
  }
  return line;
}

// True when the view itself or a visible descendant is a Control; this decides whether a title
// view gets lines of its own.
bool holdsControl(const View& v) {
  if (!v.isVisibleInTree()) return false;
  if (dynamic_cast<const Control*>(&v)) return true;
  for (const auto& sub : v.subviews()) {
    if (holdsControl(*sub)) return true;
  }
  return false;
}

// Brackets mark the selected tab and parentheses its badge, as in tabs: [Home (2)] Search.
std::string tabsLine(TabBarController& tabs) {
  std::string line = "tabs:";
  auto items = tabs.tabBar()->items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string title = items[i]->title();
    if (!items[i]->badgeValue().empty()) title += " (" + items[i]->badgeValue() + ")";
    line += i == tabs.selectedIndex() ? " [" + title + "]" : " " + title;
  }
  return line;
}

}  // namespace

std::vector<std::shared_ptr<View>> overlayViews(const Window& window) {
  std::vector<const View*> screens;
  // Follows the chain of presented controllers from the root, collecting the views to exclude; a
  // controller whose view is not loaded has none to add.
  for (auto vc = window.rootViewController(); vc; vc = vc->presentedViewController()) {
    if (vc->isViewLoaded()) screens.push_back(vc->view().get());
  }
  std::vector<std::shared_ptr<View>> out;
  for (const auto& sub : window.subviews()) {
    if (std::find(screens.begin(), screens.end(), sub.get()) == screens.end()) out.push_back(sub);
  }
  return out;
}

std::vector<std::shared_ptr<View>> navigationOverlayViews(ViewController& top) {
  std::vector<std::shared_ptr<View>> out;
  auto nav = top.navigationController();
  if (!nav || !nav->isViewLoaded()) return out;
  for (const auto& sub : nav->view()->subviews()) {
    if (sub == nav->navigationBar() || (top.isViewLoaded() && sub == top.view())) continue;
    out.push_back(sub);
  }
  return out;
}

std::string inspectApplication() {
  Inspection out;
  auto app = Application::shared();
  auto top = app->topViewController();
  // Without a top controller the windows, popups and keyboard are still inspected.
  if (top) {
    out.line("screen " + top->className());
    auto nav = top->navigationController();
    if (nav && !nav->isNavigationBarHidden()) {
      out.line(navigationLine(*nav, *top));
      // A title made of controls (segments) shows them under the bar's line.
      if (const auto& titleView = top->navigationItem().titleView(); titleView && holdsControl(*titleView)) {
        out.indent();
        out.view(*titleView);
        out.outdent();
      }
    }
    top->describe(out);
    for (const auto& sub : navigationOverlayViews(*top)) out.view(*sub);
    if (auto tabs = top->tabBarController(); tabs && tabs->isTabBarVisible()) out.line(tabsLine(*tabs));
  }
  // What lies over the screens in their windows: progress indicators, panels.
  for (const auto& window : app->windows()) {
    // Windows at the popup level or above are left out here; alerts and sheets come from their own
    // lists below.
    if (window->isHidden() || window->windowLevel() >= PopupView::kWindowLevel) continue;
    for (const auto& sub : overlayViews(*window)) out.view(*sub);
  }
  // The popup on top.
  for (const auto& alert : AlertView::visibleAlerts()) {
    if (alert->isVisible()) out.view(*alert);
  }
  for (const auto& sheet : ActionSheet::visibleSheets()) {
    if (sheet->isVisible()) out.view(*sheet);
  }
  // The custom keyboard of the field being edited.
  if (auto focused = View::currentFirstResponder()) {
    if (auto field = std::dynamic_pointer_cast<TextField>(focused)) {
      if (field->inputView()) {
        out.line("keyboard:");
        out.indent();
        out.view(*field->inputView());
        out.outdent();
      }
      // Written even when there is no custom input view, and at the outer depth because it is not
      // part of the keyboard block.
      if (field->inputAccessoryView()) out.view(*field->inputAccessoryView());
    }
  }
  return out.text();
}

}  // namespace ui
