/*
 * Carries out a person's actions on the screen model. Taps, typing, row selection and swipes first
 * gather the views that can be touched now, with a visible popup shutting out the screen beneath
 * it, then look up the query among them, act on the match and call settle() so that the
 * consequences have run before control returns. Bar items, tabs and the way back go through the
 * top view controller instead of that lookup. A failed action leaves as a DriverError, in many
 * cases with the screen text attached. The driver stores no views between calls, so a lookup
 * reflects the screen as it is at that moment.
 */
#include "platform/ui/driver.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/test_environment.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/inspector.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/shown_messages.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

namespace ui {

namespace {

// Alerts are looked at before action sheets, so with both open the alert gets the touches. Null
// means that no popup is visible; touchableViews() then goes on to the screen, while
// Driver::alert() reports an error.
std::shared_ptr<PopupView> topPopup() {
  for (const auto& a : AlertView::visibleAlerts()) {
    if (a->isVisible()) return a;
  }
  for (const auto& s : ActionSheet::visibleSheets()) {
    if (s->isVisible()) return s;
  }
  return nullptr;
}

// A gesture recognizer of whatever kind is enough to count here, so a plain view with a recognizer
// ranks with the controls. find() uses this to choose between equal matches, and tap() to decide
// whether a segment's title goes first.
bool isInteractive(const View& v) {
  return dynamic_cast<const Control*>(&v) || dynamic_cast<const TableViewCell*>(&v) ||
         dynamic_cast<const TextView*>(&v) || dynamic_cast<const SearchBar*>(&v) ||
         !v.gestureRecognizers().empty();
}

bool isTextInput(const View& v) {
  return dynamic_cast<const TextField*>(&v) || dynamic_cast<const TextView*>(&v) ||
         dynamic_cast<const SearchBar*>(&v);
}

// A field's placeholder names it to a person whether or not the field
// holds text: the field that showed "Amount" is still the amount's field
// once 15 is typed in it (its text, shown instead, names it too).
const std::string& placeholderOf(const View& v) {
  static const std::string none;
  if (const auto* field = dynamic_cast<const TextField*>(&v)) return field->placeholder();
  if (const auto* search = dynamic_cast<const SearchBar*>(&v)) return search->placeholder();
  return none;
}

// What a person can touch inside a row, in reading order: its fields,
// text views, buttons and other controls (a tap elsewhere on it is the
// row's).
void collectInRow(const std::shared_ptr<View>& v, std::vector<std::shared_ptr<View>>& out) {
  // A hidden or nearly transparent view takes its whole subtree out of reach, whatever the
  // children's own settings are.
  if (!v || v->isHidden() || v->alpha() <= 0.01) return;
  if (dynamic_cast<const Control*>(v.get()) || isTextInput(*v)) {
    out.push_back(v);
    // The walk ends at a control or text input, so its inner views are not offered as separate
    // targets.
    return;
  }
  std::vector<std::shared_ptr<View>> children = v->subviews();
  // Frames are relative to the parent, so the order is settled among siblings at each level and
  // not across the whole row. For equal positions the stable sort keeps the subview order.
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
    return a->frame().x() < b->frame().x();
  });
  for (const auto& c : children) collectInRow(c, out);
}

// What a row holds that a person can touch.
std::vector<std::shared_ptr<View>> rowControls(TableViewCell& cell) {
  std::vector<std::shared_ptr<View>> out;
  collectInRow(cell.contentView(), out);
  if (cell.accessoryView()) collectInRow(cell.accessoryView(), out);
  return out;
}

// Visible views in reading order (top to bottom, left to right), not
// entering views that draw their own insides (cells, buttons); what
// rows hold goes to `inRows`.
void collect(const std::shared_ptr<View>& v, std::vector<std::shared_ptr<View>>& out,
             std::vector<std::shared_ptr<View>>& inRows) {
  if (v->isHidden() || v->alpha() <= 0.01) return;
  // A parent is listed before its children, and find() falls back on this order when no match is
  // interactive.
  out.push_back(v);
  // What the sections' header and footer views hold can be touched too
  // (a cell laid out as a header, through its content).
  if (auto* table = dynamic_cast<TableView*>(v.get())) {
    // Cells are handled here, ahead of the describesSubviews() check, so a table's rows are
    // gathered even if that check then stops the descent.
    for (const auto& cell : table->visibleCells()) {
      if (cell->isHidden() || cell->alpha() <= 0.01) continue;
      // What the row holds before the row: a finger on a button in a row
      // presses the button.
      for (auto& c : rowControls(*cell)) inRows.push_back(std::move(c));
      inRows.push_back(cell);
    }
    for (const auto& section : table->sectionViews()) {
      // A cell serving as a section view is entered through its content view and is not listed
      // itself. Its contents land in `out`, so find() searches them with the ordinary views rather
      // than with the rows.
      if (auto* cell = dynamic_cast<TableViewCell*>(section.get())) collect(cell->contentView(), out, inRows);
      else collect(section, out, inRows);
    }
  }
  if (!v->describesSubviews()) return;
  std::vector<std::shared_ptr<View>> children = v->subviews();
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
    return a->frame().x() < b->frame().x();
  });
  for (const auto& c : children) collect(c, out, inRows);
}

}  // namespace

Driver::Driver(std::function<void()> settle) : settle_(std::move(settle)) {}

// The function given to the constructor comes first, then a current test environment, and last the
// main run loop's ready tasks. Exactly one of the three runs.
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

std::string Driver::messagesAndScreen() const {
  std::string out;
  for (const auto& m : takeShownMessages()) out += "message: " + m + "\n";
  return out + screen();
}

std::shared_ptr<ViewController> Driver::topScreen() const {
  return Application::shared()->topViewController();
}

namespace {

// Where a person can touch now: the popup on top alone, else the top
// screen, its bar items' views, overlays on the windows and the keyboard;
// apart, what the rows among them hold.
struct Touchable {
  std::vector<std::shared_ptr<View>> views;
  std::vector<std::shared_ptr<View>> inRows;
  void add(const std::shared_ptr<View>& v) { collect(v, views, inRows); }
};

Touchable touchableViews() {
  Touchable t;
  // The early return is what makes a popup modal for the driver: a query for something on the
  // screen behind it finds nothing, and the action fails as it would for a person.
  if (auto popup = topPopup()) {
    t.add(popup);
    return t;
  }
  auto app = Application::shared();
  if (auto top = app->topViewController()) {
    t.add(top->view());
    const auto& item = top->navigationItem();
    for (const auto* items : {&item.leftBarButtonItems(), &item.rightBarButtonItems()}) {
      for (const auto& i : *items) {
        if (i->customView()) t.add(i->customView());
      }
    }
    if (item.titleView()) t.add(item.titleView());
    for (const auto& sub : navigationOverlayViews(*top)) t.add(sub);
  }
  for (const auto& window : app->windows()) {
    // Windows at the popup level or above are left out here, since popups are reached through
    // topPopup() above.
    if (window->isHidden() || window->windowLevel() >= PopupView::kWindowLevel) continue;
    for (const auto& sub : overlayViews(*window)) t.add(sub);
  }
  // The input view and accessory of the focused field stand in for the keyboard, for instance a
  // picker shown in its place. They can be touched only while that field is the first responder.
  if (auto focused = View::currentFirstResponder()) {
    if (auto field = std::dynamic_pointer_cast<TextField>(focused)) {
      if (field->inputView()) t.add(field->inputView());
      if (field->inputAccessoryView()) t.add(field->inputAccessoryView());
    }
  }
  return t;
}

std::string describeQuery(std::string_view q) { return "\"" + std::string(q) + "\""; }

}  // namespace

std::shared_ptr<View> Driver::find(std::string_view query) const {
  auto touchable = touchableViews();
  // A prefix needs at least one character after it, so a lone "#" or "@" is looked up as ordinary
  // text.
  const bool byTag = query.size() > 1 && query[0] == '#';
  const bool byName = query.size() > 1 && query[0] == '@';
  // A row matches exactly when one of its texts (its title) is the query,
  // after the views whose whole text is.
  std::vector<std::shared_ptr<View>> exact, rowExact, partial;
  // Sorts views into three lists by strength. For the query "Tea", a label "Tea" goes to `exact`,
  // a row with "Tea" among its texts but a different whole text to `rowExact`, and a label "Green
  // Tea" to `partial`. Tags and names know only `exact`.
  auto match = [&](const std::vector<std::shared_ptr<View>>& views) {
    for (const auto& v : views) {
      if (byTag) {
        // The comparison is between texts, not numbers: "#12" finds tag 12, but "#012" does not.
        if (std::to_string(v->tag()) == query.substr(1)) exact.push_back(v);
      } else if (byName) {
        if (v->name() == query.substr(1)) exact.push_back(v);
      } else {
        std::string text = v->visibleText();
        const std::string& placeholder = placeholderOf(*v);
        if (text.empty() && placeholder.empty()) continue;
        auto* cell = dynamic_cast<TableViewCell*>(v.get());
        auto ownTexts = cell ? cell->visibleTexts() : std::vector<std::string>{};
        auto shows = [&](const std::string& t) { return !t.empty() && t.find(query) != std::string::npos; };
        if (text == query || (!placeholder.empty() && placeholder == query)) {
          exact.push_back(v);
        } else if (std::ranges::find(ownTexts, query) != ownTexts.end()) {
          rowExact.push_back(v);
        } else if (shows(text) || shows(placeholder)) {
          partial.push_back(v);
        }
      }
    }
  };
  match(touchable.views);
  // What rows hold, by tag or name always; by text when nothing else shows it.
  if (byTag || byName || (exact.empty() && rowExact.empty() && partial.empty())) match(touchable.inRows);
  // The strongest list that has entries is used alone. An interactive partial match therefore does
  // not displace a plain exact one.
  auto& matches = !exact.empty() ? exact : !rowExact.empty() ? rowExact : partial;
  if (matches.empty()) {
    throw DriverError("nothing on screen matches " + describeQuery(query) + "\n" + screen());
  }
  // A person aims at what responds: controls and rows before plain texts.
  for (const auto& m : matches) {
    if (isInteractive(*m)) return m;
  }
  return matches.front();
}

// Absence is read from find()'s DriverError; an exception of another type passes through to the
// caller.
bool Driver::exists(std::string_view query) const {
  try {
    find(query);
    return true;
  } catch (const DriverError&) {
    return false;
  }
}

namespace {

// A segment titled `title` of a segmented control a person can touch now.
bool tapSegmentTitled(std::string_view title) {
  auto touchable = touchableViews();
  for (const auto* views : {&touchable.views, &touchable.inRows}) {
    for (const auto& v : *views) {
      auto* segments = dynamic_cast<SegmentedControl*>(v.get());
      if (!segments || !segments->isEnabled()) continue;
      for (int i = 0; i < segments->numberOfSegments(); ++i) {
        if (segments->titleForSegmentAtIndex(i) == title) return segments->tapSegment(i);
      }
    }
  }
  return false;
}

}  // namespace

// Looks the query up first and turns to segment titles if that fails or gives a weaker match. The
// found view is then checked for a covering progress indicator and tapped, as a control or through
// its gesture recognizers. A tap that nothing answers is an error, so a caller notices a dead
// button.
void Driver::tap(std::string_view query) {
  // A segment by its title, unless a control shows the text itself.
  const bool byText = !(query.size() > 1 && (query[0] == '#' || query[0] == '@'));
  std::shared_ptr<View> v;
  try {
    v = find(query);
  } catch (const DriverError&) {
    // The bare throw passes on find()'s own error, which already holds the screen text.
    if (!byText || !tapSegmentTitled(query)) throw;
    settle();
    return;
  }
  // A segment gives way only to an interactive view whose whole text is the query. With a plain
  // label "Day" on screen beside a segment "Day", the label is found but the segment is tapped.
  if (byText && !(isInteractive(*v) && v->visibleText() == query) && tapSegmentTitled(query)) {
    settle();
    return;
  }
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
    // Recognizers get the tap before the view. If the one that fired cancels touches, the view's
    // own tap handling is skipped; otherwise both may act.
    auto dispatched = GestureRecognizer::dispatch(*v, GestureKind::Tap);
    responded = dispatched.recognizer != nullptr;
    // simulateTap() stands on the left of the || so that it runs even when a recognizer has
    // already responded.
    if (!dispatched.cancelsTouches) responded = v->simulateTap() || responded;
  }
  if (!responded) throw DriverError("nothing responds to a tap on " + describeQuery(query) + "\n" + screen());
  settle();
}

void Driver::longPress(std::string_view query) {
  auto v = find(query);
  auto dispatched = GestureRecognizer::dispatch(*v, GestureKind::LongPress);
  // The view's own long press is tried only when no recognizer took the gesture.
  if (!dispatched.recognizer && !v->simulateLongPress())
    throw DriverError("nothing responds to a long press on " + describeQuery(query));
  settle();
}

namespace {

// The text inputs a row holds.
std::vector<std::shared_ptr<View>> rowInputs(TableViewCell& cell) {
  std::vector<std::shared_ptr<View>> inputs;
  for (auto& c : rowControls(cell)) {
    if (isTextInput(*c)) inputs.push_back(std::move(c));
  }
  return inputs;
}

}  // namespace

// Tries rows whose first text equals the query, then falls back to find(). A non-row result is
// returned without checking that it takes text; type(), clear() and pressReturn() make that check
// and throw.
std::shared_ptr<View> Driver::findTextInput(std::string_view query) const {
  // A row titled so stands for the one field it holds, before any other
  // view that shows the text.
  if (!(query.size() > 1 && (query[0] == '#' || query[0] == '@'))) {
    for (const auto& v : touchableViews().inRows) {
      auto* cell = dynamic_cast<TableViewCell*>(v.get());
      if (!cell) continue;
      auto texts = cell->visibleTexts();
      if (texts.empty() || texts.front() != query) continue;
      auto inputs = rowInputs(*cell);
      // A row with no input or several is passed over here, and the search goes on to later rows
      // and then to find(). The error about the number of fields comes only from the end of the
      // method.
      if (inputs.size() == 1) return inputs.front();
    }
  }
  auto v = find(query);
  auto* cell = dynamic_cast<TableViewCell*>(v.get());
  if (!cell) return v;
  auto inputs = rowInputs(*cell);
  if (inputs.size() == 1) return inputs.front();
  throw DriverError("the row " + describeQuery(query) +
                    (inputs.empty() ? " holds no text field" : " holds several text fields: name one") + "\n" +
                    screen());
}

// Fields and text views must become first responder before the characters go in, and a refusal
// ends the action. Nothing is emptied beforehand; clear() does that as a separate step.
void Driver::type(std::string_view query, std::string_view text) {
  auto v = findTextInput(query);
  if (auto* field = dynamic_cast<TextField*>(v.get())) {
    if (!field->isEnabled()) throw DriverError(describeQuery(query) + " is disabled");
    if (!field->isFirstResponder() && !field->becomeFirstResponder())
      throw DriverError(describeQuery(query) + " does not take the keyboard");
    field->typeText(text);
  } else if (auto* textView = dynamic_cast<TextView*>(v.get())) {
    if (!textView->isFirstResponder() && !textView->becomeFirstResponder())
      throw DriverError(describeQuery(query) + " does not take the keyboard");
    textView->typeText(text);
  } else if (auto* search = dynamic_cast<SearchBar*>(v.get())) {
    search->typeText(text);
  } else {
    throw DriverError(describeQuery(query) + " is not a text field\n" + screen());
  }
  settle();
}

void Driver::clear(std::string_view query) {
  auto v = findTextInput(query);
  if (auto* field = dynamic_cast<TextField*>(v.get())) {
    if (!field->isFirstResponder() && !field->becomeFirstResponder())
      throw DriverError(describeQuery(query) + " does not take the keyboard");
    // The caret goes to the end so that backward deletion can reach the whole text. Positions
    // count UTF-16 units: a text of "a" and one emoji outside the basic plane has length 1 + 2 =
    // 3.
    field->setSelectedRange({platform::text::utf16Length(field->text()), 0});
    // The loop also ends when deleteBackward() returns false. A refused deletion thus leaves the
    // remaining text in place instead of repeating forever.
    while (!field->text().empty() && field->deleteBackward()) {
    }
  } else if (auto* textView = dynamic_cast<TextView*>(v.get())) {
    if (!textView->isFirstResponder() && !textView->becomeFirstResponder())
      throw DriverError(describeQuery(query) + " does not take the keyboard");
    textView->setSelectedRange({platform::text::utf16Length(textView->text()), 0});
    while (!textView->text().empty() && textView->deleteBackward()) {
    }
  } else if (auto* search = dynamic_cast<SearchBar*>(v.get())) {
    while (search->deleteBackward()) {
    }
  } else {
    throw DriverError(describeQuery(query) + " is not a text field\n" + screen());
  }
  settle();
}

void Driver::pressReturn(std::string_view query) {
  auto v = findTextInput(query);
  if (auto* field = dynamic_cast<TextField*>(v.get())) {
    field->pressReturn();
  } else if (auto* search = dynamic_cast<SearchBar*>(v.get())) {
    search->tapSearch();
  } else if (auto* textView = dynamic_cast<TextView*>(v.get())) {
    // The return key of a text view types a line break.
    if (!textView->isFirstResponder() && !textView->becomeFirstResponder())
      throw DriverError(describeQuery(query) + " does not take the keyboard");
    textView->typeText("\n");
  } else {
    throw DriverError(describeQuery(query) + " is not a text field\n" + screen());
  }
  settle();
}

// The first pass looks through the tables for a whole match, and the second accepts a part of a
// text. With rows "Green Tea" and "Tea", the query "Tea" picks the second row although the first
// contains it.
void Driver::select(std::string_view rowText) {
  auto views = touchableViews().views;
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
        // The row's texts joined by spaces count as a whole match too: "Milk" and "2" answer to
        // "Milk 2". The second pass looks inside single texts, so "ilk 2" does not find that row.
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

void Driver::swipe(std::string_view direction, std::string_view query) {
  Point move;
  if (direction == "left") move = {-1, 0};
  else if (direction == "right") move = {1, 0};
  else if (direction == "up") move = {0, -1};
  else if (direction == "down") move = {0, 1};
  else throw DriverError("a swipe goes left, right, up or down, not " + describeQuery(direction));
  // Whether the content can move that way (a finger moving left shows
  // more to the right).
  auto canMove = [&move](const ScrollView& s) {
    Point at = s.contentOffset(), min = s.minimumContentOffset(), max = s.maximumContentOffset();
    return s.isScrollEnabled() && ((move.x < 0 && at.x < max.x) || (move.x > 0 && at.x > min.x) ||
                                   (move.y < 0 && at.y < max.y) || (move.y > 0 && at.y > min.y));
  };
  std::shared_ptr<ScrollView> target;
  if (!query.empty()) {
    // The walk starts at the found view itself and climbs to the nearest scroll view. A target
    // named this way is dragged without asking canMove(), unlike the search below.
    for (auto v = find(query); v && !target; v = v->superview()) target = std::dynamic_pointer_cast<ScrollView>(v);
    if (!target) throw DriverError(describeQuery(query) + " does not scroll\n" + screen());
  } else {
    for (const auto& v : touchableViews().views) {
      auto s = std::dynamic_pointer_cast<ScrollView>(v);
      if (s && canMove(*s)) {
        target = s;
        break;
      }
    }
    if (!target) throw DriverError("nothing on screen scrolls " + std::string(direction) + "\n" + screen());
  }
  // The drag spans the full visible width or height, and the other axis stays zero. For a view of
  // 320 by 568, "left" gives a horizontal distance of -320.
  Size size = target->bounds().size;
  target->simulateDrag({move.x * size.width, move.y * size.height}, true);
  settle();
}

void Driver::alert(std::string_view buttonTitle) {
  auto popup = topPopup();
  if (!popup) throw DriverError("no alert is shown\n" + screen());
  if (!popup->tapButton(buttonTitle))
    throw DriverError("the alert has no button " + describeQuery(buttonTitle) + "\n" + screen());
  settle();
}

// Left bar items are triggered in order until one responds. If none does, control falls through to
// the navigation controller, which pops only when it shows a back button.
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

bool barItemLabelMatches(const std::string& label, std::string_view name) {
  if (name.empty()) return false;
  if (label == name) return true;
  const std::string image = "image ";
  if (!label.starts_with(image)) return false;
  // A picture is also named by its file name, with or without the scale
  // and the extension ("back@2x.png", "back.png", "back").
  auto stem = [](std::string text) {
    if (text.ends_with(".png")) text.resize(text.size() - 4);
    for (const char* scale : {"@2x", "@3x"}) {
      if (text.ends_with(scale)) text.resize(text.size() - 3);
    }
    return text;
  };
  std::string file = label.substr(image.size());
  return file == name || (stem(file) == stem(std::string(name)) && !stem(std::string(name)).empty());
}

void Driver::tapBarItem(std::string_view label) {
  auto top = topScreen();
  if (!top) throw DriverError("no screen");
  const auto& item = top->navigationItem();
  auto isSpace = [](const BarButtonItem& i) {
    return i.systemItem() == BarButtonSystemItem::FixedSpace || i.systemItem() == BarButtonSystemItem::FlexibleSpace;
  };
  // Whole labels on both sides of the bar are tried before parts of labels, so a left item that
  // merely contains the text does not win over a right item that equals it.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto* items : {&item.leftBarButtonItems(), &item.rightBarButtonItems()}) {
      for (const auto& i : *items) {
        if (isSpace(*i)) continue;
        std::string l = i->label();
        if (pass == 0 ? barItemLabelMatches(l, label) : l.find(label) != std::string::npos) {
          // The first match is final: if it does nothing, the action fails rather than trying
          // another item.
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
    // When the top screen gives no tab bar controller, the key window's root may still be one.
    if (auto key = Application::shared()->keyWindow())
      tabs = std::dynamic_pointer_cast<TabBarController>(key->rootViewController());
  }
  if (!tabs) throw DriverError("there is no tab bar\n" + screen());
  auto items = tabs->tabBar()->items();
  // The item count serves as "not found", because it is one past the last valid index.
  std::size_t index = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->title() == titleOrIndex) index = i;
  }
  // Digits are read as a zero-based index only when no title matched. With five tabs, "2" means
  // the third one, and "7" is refused by the range check below.
  if (index == items.size() && !titleOrIndex.empty() &&
      std::all_of(titleOrIndex.begin(), titleOrIndex.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    index = static_cast<std::size_t>(std::atoi(std::string(titleOrIndex).c_str()));
  }
  if (index >= items.size()) throw DriverError("no tab " + describeQuery(titleOrIndex) + "\n" + screen());
  tabs->tapTab(index);
  settle();
}

}  // namespace ui
