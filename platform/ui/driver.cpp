#include "platform/ui/driver.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/test_environment.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/inspector.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

namespace ui {

namespace {

std::shared_ptr<PopupView> topPopup() {
  for (const auto& a : AlertView::visibleAlerts()) {
    if (a->isVisible()) return a;
  }
  for (const auto& s : ActionSheet::visibleSheets()) {
    if (s->isVisible()) return s;
  }
  return nullptr;
}

bool isInteractive(const View& v) {
  return dynamic_cast<const Control*>(&v) || dynamic_cast<const TableViewCell*>(&v) ||
         dynamic_cast<const TextView*>(&v) || dynamic_cast<const SearchBar*>(&v) ||
         !v.gestureRecognizers().empty();
}

// Visible views in reading order (top to bottom, left to right), not
// entering views that draw their own insides (cells, buttons).
void collect(const std::shared_ptr<View>& v, std::vector<std::shared_ptr<View>>& out) {
  if (v->isHidden() || v->alpha() <= 0.01) return;
  out.push_back(v);
  // What the sections' header and footer views hold can be touched too
  // (a cell laid out as a header, through its content).
  if (auto* table = dynamic_cast<TableView*>(v.get())) {
    for (const auto& section : table->sectionViews()) {
      if (auto* cell = dynamic_cast<TableViewCell*>(section.get())) collect(cell->contentView(), out);
      else collect(section, out);
    }
  }
  if (!v->describesSubviews()) return;
  std::vector<std::shared_ptr<View>> children = v->subviews();
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
    return a->frame().x() < b->frame().x();
  });
  for (const auto& c : children) collect(c, out);
}

}  // namespace

Driver::Driver(std::function<void()> settle) : settle_(std::move(settle)) {}

void Driver::settle() const {
  if (settle_) {
    settle_();
  } else if (auto* env = platform::TestEnvironment::current()) {
    env->runUntilIdle();
  } else {
    platform::RunLoop::main()->runReadyTasks();
  }
}

std::string Driver::screen() const { return inspectApplication(); }

std::shared_ptr<ViewController> Driver::topScreen() const {
  return Application::shared()->topViewController();
}

namespace {

// Where a person can touch now: the popup on top alone, else the top
// screen, its bar items' views, overlays on the windows and the keyboard.
std::vector<std::shared_ptr<View>> touchableViews() {
  std::vector<std::shared_ptr<View>> views;
  if (auto popup = topPopup()) {
    collect(popup, views);
    return views;
  }
  auto app = Application::shared();
  if (auto top = app->topViewController()) {
    collect(top->view(), views);
    const auto& item = top->navigationItem();
    for (const auto* items : {&item.leftBarButtonItems(), &item.rightBarButtonItems()}) {
      for (const auto& i : *items) {
        if (i->customView()) collect(i->customView(), views);
      }
    }
    if (item.titleView()) collect(item.titleView(), views);
    for (const auto& sub : navigationOverlayViews(*top)) collect(sub, views);
  }
  for (const auto& window : app->windows()) {
    if (window->isHidden() || window->windowLevel() >= PopupView::kWindowLevel) continue;
    for (const auto& sub : overlayViews(*window)) collect(sub, views);
  }
  if (auto focused = View::currentFirstResponder()) {
    if (auto field = std::dynamic_pointer_cast<TextField>(focused)) {
      if (field->inputView()) collect(field->inputView(), views);
      if (field->inputAccessoryView()) collect(field->inputAccessoryView(), views);
    }
  }
  return views;
}

std::string describeQuery(std::string_view q) { return "\"" + std::string(q) + "\""; }

}  // namespace

std::shared_ptr<View> Driver::find(std::string_view query) const {
  auto views = touchableViews();
  std::vector<std::shared_ptr<View>> exact, partial;
  for (const auto& v : views) {
    if (query.size() > 1 && query[0] == '#') {
      if (std::to_string(v->tag()) == query.substr(1)) exact.push_back(v);
    } else if (query.size() > 1 && query[0] == '@') {
      if (v->name() == query.substr(1)) exact.push_back(v);
    } else {
      std::string text = v->visibleText();
      if (text.empty()) continue;
      if (text == query) exact.push_back(v);
      else if (text.find(query) != std::string::npos) partial.push_back(v);
    }
  }
  auto& matches = exact.empty() ? partial : exact;
  if (matches.empty()) {
    throw DriverError("nothing on screen matches " + describeQuery(query) + "\n" + screen());
  }
  // A person aims at what responds: controls and rows before plain texts.
  for (const auto& m : matches) {
    if (isInteractive(*m)) return m;
  }
  return matches.front();
}

bool Driver::exists(std::string_view query) const {
  try {
    find(query);
    return true;
  } catch (const DriverError&) {
    return false;
  }
}

void Driver::tap(std::string_view query) {
  auto v = find(query);
  for (const auto& window : Application::shared()->windows()) {
    for (const auto& hud : ProgressHUD::allShown(*window)) {
      if (hud->blocksTouchesTo(*v))
        throw DriverError("a progress indicator covers " + describeQuery(query) + "\n" + screen());
    }
  }
  bool responded = false;
  if (auto* control = dynamic_cast<Control*>(v.get())) {
    if (!control->isEnabled())
      throw DriverError(describeQuery(query) + " is disabled\n" + screen());
    responded = control->simulateTap();
    // A field whose delegate refuses the editing still answered the tap
    // (such fields open a picker instead of the keyboard).
    if (auto* field = dynamic_cast<TextField*>(control); field && !responded) responded = field->delegate() != nullptr;
  } else {
    auto dispatched = GestureRecognizer::dispatch(*v, GestureKind::Tap);
    responded = dispatched.recognizer != nullptr;
    if (!dispatched.cancelsTouches) responded = v->simulateTap() || responded;
  }
  if (!responded) throw DriverError("nothing responds to a tap on " + describeQuery(query) + "\n" + screen());
  settle();
}

void Driver::longPress(std::string_view query) {
  auto v = find(query);
  auto dispatched = GestureRecognizer::dispatch(*v, GestureKind::LongPress);
  if (!dispatched.recognizer && !v->simulateLongPress())
    throw DriverError("nothing responds to a long press on " + describeQuery(query));
  settle();
}

void Driver::type(std::string_view query, std::string_view text) {
  auto v = find(query);
  if (auto* field = dynamic_cast<TextField*>(v.get())) {
    if (!field->isEnabled()) throw DriverError(describeQuery(query) + " is disabled");
    if (!field->isFirstResponder() && !field->becomeFirstResponder())
      throw DriverError(describeQuery(query) + " does not take the keyboard");
    field->typeText(text);
  } else if (auto* textView = dynamic_cast<TextView*>(v.get())) {
    textView->typeText(text);
  } else if (auto* search = dynamic_cast<SearchBar*>(v.get())) {
    search->typeText(text);
  } else {
    throw DriverError(describeQuery(query) + " is not a text field\n" + screen());
  }
  settle();
}

void Driver::clear(std::string_view query) {
  auto v = find(query);
  if (auto* field = dynamic_cast<TextField*>(v.get())) {
    if (!field->isFirstResponder() && !field->becomeFirstResponder())
      throw DriverError(describeQuery(query) + " does not take the keyboard");
    field->setSelectedRange({platform::text::utf16Length(field->text()), 0});
    while (!field->text().empty() && field->deleteBackward()) {
    }
  } else if (auto* search = dynamic_cast<SearchBar*>(v.get())) {
    while (search->deleteBackward()) {
    }
  } else {
    throw DriverError(describeQuery(query) + " is not a text field");
  }
  settle();
}

void Driver::pressReturn(std::string_view query) {
  auto v = find(query);
  if (auto* field = dynamic_cast<TextField*>(v.get())) {
    field->pressReturn();
  } else if (auto* search = dynamic_cast<SearchBar*>(v.get())) {
    search->tapSearch();
  } else {
    throw DriverError(describeQuery(query) + " is not a text field");
  }
  settle();
}

void Driver::select(std::string_view rowText) {
  auto views = touchableViews();
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& v : views) {
      auto* table = dynamic_cast<TableView*>(v.get());
      if (!table) continue;
      for (const auto& row : table->rowTexts()) {
        std::string joined;
        bool hit = false;
        for (const auto& t : row.texts) {
          if (!joined.empty()) joined += " ";
          joined += t;
          if (pass == 0 ? t == rowText : t.find(rowText) != std::string::npos) hit = true;
        }
        if (pass == 0 && joined == rowText) hit = true;
        if (hit) {
          table->tapRow(row.indexPath);
          settle();
          return;
        }
      }
    }
  }
  throw DriverError("no table row shows " + describeQuery(rowText) + "\n" + screen());
}

void Driver::alert(std::string_view buttonTitle) {
  auto popup = topPopup();
  if (!popup) throw DriverError("no alert is shown\n" + screen());
  if (!popup->tapButton(buttonTitle))
    throw DriverError("the alert has no button " + describeQuery(buttonTitle) + "\n" + screen());
  settle();
}

void Driver::back() {
  auto top = topScreen();
  if (!top) throw DriverError("no screen");
  const auto& left = top->navigationItem().leftBarButtonItems();
  if (!left.empty()) {
    // The leftmost item that does something (a fixed space does not).
    for (const auto& item : left) {
      if (item->trigger()) {
        settle();
        return;
      }
    }
  }
  auto nav = top->navigationController();
  if (!nav || !nav->showsBackButton()) throw DriverError("there is no way back\n" + screen());
  nav->popViewController(true);
  settle();
}

void Driver::tapBarItem(std::string_view label) {
  auto top = topScreen();
  if (!top) throw DriverError("no screen");
  const auto& item = top->navigationItem();
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto* items : {&item.leftBarButtonItems(), &item.rightBarButtonItems()}) {
      for (const auto& i : *items) {
        std::string l = i->label();
        if (pass == 0 ? l == label : l.find(label) != std::string::npos) {
          if (!i->trigger()) throw DriverError("the bar item " + describeQuery(label) + " does nothing");
          settle();
          return;
        }
      }
    }
  }
  throw DriverError("no bar item " + describeQuery(label) + "\n" + screen());
}

void Driver::tab(std::string_view titleOrIndex) {
  auto top = topScreen();
  std::shared_ptr<TabBarController> tabs = top ? top->tabBarController() : nullptr;
  if (!tabs) {
    if (auto key = Application::shared()->keyWindow())
      tabs = std::dynamic_pointer_cast<TabBarController>(key->rootViewController());
  }
  if (!tabs) throw DriverError("there is no tab bar\n" + screen());
  auto items = tabs->tabBar()->items();
  std::size_t index = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->title() == titleOrIndex) index = i;
  }
  if (index == items.size() && !titleOrIndex.empty() &&
      std::all_of(titleOrIndex.begin(), titleOrIndex.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    index = static_cast<std::size_t>(std::atoi(std::string(titleOrIndex).c_str()));
  }
  if (index >= items.size()) throw DriverError("no tab " + describeQuery(titleOrIndex) + "\n" + screen());
  tabs->tapTab(index);
  settle();
}

}  // namespace ui
