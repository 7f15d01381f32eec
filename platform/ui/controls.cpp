/*
 * Implements the value controls, bars and pickers, each with a one-line or short text form for the
 * inspector. Two kinds of change are kept apart: setters called by the program update the value
 * silently, while methods that stand for a person's touch first check that the view accepts it and
 * then notify handlers or the delegate. Values are kept within range when they or their limits
 * change. The picker reads its data source lazily and caches row counts, so new data shows after a
 * reload. The search bar and picker hold a reference to themselves while calling delegates, which
 * may release them.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"

namespace ui {

namespace {

// A number as a person reads it on the screen: "3", "0.5", "-1.25".
std::string number(double v) {
  // Whole numbers below 1e15 print in full; others get six significant digits, so 0.1 + 0.2 shows
  // as 0.3 and 1234567.5 as 1.23457e+06.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string withState(std::string line, const Control& c) {
  if (!c.isEnabled()) line += " (disabled)";
  return line;
}

// A control takes a person's touches when it is enabled and interactive.
bool touchable(const Control& c) { return c.isEnabled() && c.isUserInteractionEnabled(); }

}  // namespace

// Switch.

Switch::Switch() : Control(Rect{0, 0, 51, 31}) {}
// Takes just the origin from the frame: a switch is 51 by 31 whatever size is asked for.
Switch::Switch(Rect frame) : Control(Rect{frame.origin, Size{51, 31}}) {}

void Switch::setOn(bool on, bool) { on_ = on; }

bool Switch::toggle() {
  if (!touchable(*this)) return false;
  // Changed before the event is sent, so handlers that read the switch see its new position.
  on_ = !on_;
  sendActionsForControlEvents(kValueChanged);
  return true;
}

void Switch::describe(Inspection& out) const {
  out.line(withState(on_ ? "switch on" : "switch off", *this));
}

// Slider.

Slider::Slider() : Control(Rect{0, 0, 118, 31}) {}
Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setValue(double value, bool) {
  // std::clamp is undefined when its lower bound exceeds the upper one; the inner max rules that
  // out.
  value_ = std::clamp(value, min_, std::max(min_, max_));
}

// A minimum above the maximum pulls the maximum up with it, and the value is then clamped again.
// In a range of 0 to 1, setting the minimum to 5 makes the range 5 to 5 and the value 5. No event
// is sent.
void Slider::setMinimumValue(double v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  setValue(value_);
}

// The mirror case: a maximum below the minimum pulls the minimum down, and the value follows into
// the new range.
void Slider::setMaximumValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
}

// The answer says whether the touch was accepted, not whether the value moved. Sliding to 150 when
// the value already sits at a maximum of 100 gives true but sends no event.
bool Slider::slideTo(double value) {
  if (!touchable(*this)) return false;
  double old = value_;
  setValue(value);
  if (value_ != old) sendActionsForControlEvents(kValueChanged);
  return true;
}

void Slider::describe(Inspection& out) const {
  out.line(withState("slider " + number(value_), *this));
}

// Stepper.

Stepper::Stepper() : Control(Rect{0, 0, 94, 29}) {}
Stepper::Stepper(Rect frame) : Control(Rect{frame.origin, Size{94, 29}}) {}

void Stepper::setValue(double value) { value_ = std::clamp(value, min_, std::max(min_, max_)); }

void Stepper::setMinimumValue(double v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  setValue(value_);
}

void Stepper::setMaximumValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
}

// Unlike the slider, answers false when the value cannot move. A step is cut short at the limit:
// from 9 with a step of 2 and a maximum of 10, the value becomes 10 and the event is sent; the
// next increment then answers false.
bool Stepper::step(double delta) {
  if (!touchable(*this)) return false;
  double old = value_;
  setValue(value_ + delta);
  if (value_ == old) return false;
  sendActionsForControlEvents(kValueChanged);
  return true;
}

bool Stepper::increment() { return step(step_); }
bool Stepper::decrement() { return step(-step_); }

void Stepper::describe(Inspection& out) const {
  out.line(withState("stepper " + number(value_), *this));
}

// Segmented control.

SegmentedControl::SegmentedControl() : Control(Rect{0, 0, 0, 29}) {}

SegmentedControl::SegmentedControl(std::vector<std::string> titles) : Control(Rect{0, 0, 0, 29}) {
  // The vector was passed by value, so its strings can be moved out. Each segment starts with no
  // image and a width of 0.
  for (auto& t : titles) segments_.push_back({std::move(t), nullptr, 0});
}

void SegmentedControl::insertSegmentWithTitle(std::string title, int index, bool) {
  // An index past the end appends and a negative one inserts at the front, which also keeps the
  // iterator below within the vector.
  index = std::clamp(index, 0, numberOfSegments());
  segments_.insert(segments_.begin() + index, Segment{std::move(title), nullptr, 0});
  // Keeps the same segment selected as it moves right: with segment 1 selected, inserting at 1
  // makes the selection 2.
  if (selected_ >= index) ++selected_;
}

void SegmentedControl::insertSegmentWithImage(std::shared_ptr<const Image> image, int index, bool) {
  index = std::clamp(index, 0, numberOfSegments());
  segments_.insert(segments_.begin() + index, Segment{{}, std::move(image), 0});
  if (selected_ >= index) ++selected_;
}

void SegmentedControl::removeSegmentAtIndex(int index, bool) {
  if (!valid(index)) return;
  segments_.erase(segments_.begin() + index);
  // Removing the selected segment clears the selection instead of passing it to a neighbour.
  // Removing an earlier one shifts the index: with 2 selected, removing 0 leaves 1. No event is
  // sent in either case.
  if (selected_ == index) {
    selected_ = kNoSegment;
  } else if (selected_ > index) {
    --selected_;
  }
}

void SegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = kNoSegment;
}

void SegmentedControl::setTitle(std::string title, int segment) {
  if (!valid(segment)) return;
  segments_[segment].title = std::move(title);
  // A segment shows either a title or an image, so setting one clears the other; setImage does the
  // reverse.
  segments_[segment].image = nullptr;
}

std::string SegmentedControl::titleForSegmentAtIndex(int segment) const {
  return valid(segment) ? segments_[segment].title : std::string{};
}

void SegmentedControl::setImage(std::shared_ptr<const Image> image, int segment) {
  if (!valid(segment)) return;
  segments_[segment].image = std::move(image);
  segments_[segment].title.clear();
}

std::shared_ptr<const Image> SegmentedControl::imageForSegmentAtIndex(int segment) const {
  return valid(segment) ? segments_[segment].image : nullptr;
}

void SegmentedControl::setWidth(double width, int segment) {
  if (valid(segment)) segments_[segment].width = width;
}

double SegmentedControl::widthForSegmentAtIndex(int segment) const {
  return valid(segment) ? segments_[segment].width : 0;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  // An index outside the segments means "none selected", and no event is sent.
  selected_ = valid(index) ? index : kNoSegment;
}

bool SegmentedControl::tapSegment(int index) {
  if (!touchable(*this) || !valid(index)) return false;
  if (momentary_) {
    // In momentary mode the selection exists just while handlers run, so they can read which
    // segment was tapped; it is cleared afterwards.
    selected_ = index;
    sendActionsForControlEvents(kValueChanged);
    selected_ = kNoSegment;
    return true;
  }
  // Tapping the segment already selected counts as handled but sends no event, since the value did
  // not change.
  if (selected_ == index) return true;
  selected_ = index;
  sendActionsForControlEvents(kValueChanged);
  return true;
}

void SegmentedControl::describe(Inspection& out) const {
  std::string line = "segments";
  for (int i = 0; i < numberOfSegments(); ++i) {
    const auto& s = segments_[i];
    // Titles take priority, then the image's name, then the bare word "image". With B selected,
    // titles A and B print as `segments A [B]`.
    std::string label = s.title;
    if (label.empty() && s.image) {
      label = s.image->name().empty() ? "image" : "image " + s.image->name();
    }
    line += i == selected_ ? " [" + label + "]" : " " + label;
  }
  out.line(withState(std::move(line), *this));
}

// Page control.

PageControl::PageControl() : Control(Rect{0, 0, 0, 37}) {}
PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  // Going from 5 pages to 3 while on page 4 moves to page 2. With no pages the inner max keeps the
  // bounds valid and the current page is 0.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}

void PageControl::setCurrentPage(int page) {
  current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
}

bool PageControl::move(int delta) {
  if (!touchable(*this)) return false;
  int next = current_ + delta;
  // The ends do not wrap: a tap beyond the first or last page answers false and sends nothing.
  if (next < 0 || next >= pages_) return false;
  current_ = next;
  sendActionsForControlEvents(kValueChanged);
  return true;
}

bool PageControl::tapRightHalf() { return move(1); }
bool PageControl::tapLeftHalf() { return move(-1); }

void PageControl::describe(Inspection& out) const {
  // Prints nothing for no pages, or for a single page when that is set to hide. Otherwise the
  // filled dot is the current page: `pages ○●○` is the second of three.
  if (pages_ == 0 || (pages_ == 1 && hidesForSinglePage_)) return;
  std::string line = "pages ";
  for (int i = 0; i < pages_; ++i) line += i == current_ ? "●" : "○";
  out.line(withState(std::move(line), *this));
}

// Activity indicator.

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : style_(style) {
  double side = style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
  setFrame(Rect{0, 0, side, side});
  if (style == ActivityIndicatorStyle::Gray) color_ = Color::white(0.5);
  // Treats a new indicator as stopped, so it is hidden from the start if it hides when stopped.
  setHidden(hidesWhenStopped_);
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // Applies at once to a stopped indicator, so turning the option off makes it visible again; a
  // running one is left alone until it stops.
  if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
  // Visibility changes just when the hide option is on; otherwise whatever setHidden last set is
  // kept.
  animating_ = true;
  if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::describe(Inspection& out) const {
  if (animating_) out.line("spinner");
}

// Toolbar.

namespace {
// Spaces take part in layout but are no buttons, so taps and the printed form skip them.
bool isSpace(const BarButtonItem& item) {
  auto s = item.systemItem();
  return s && (*s == BarButtonSystemItem::FlexibleSpace || *s == BarButtonSystemItem::FixedSpace);
}
}  // namespace

Toolbar::Toolbar() : View(Rect{0, 0, 320, 44}) {}
Toolbar::Toolbar(Rect frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  items_ = std::move(items);
}

void Toolbar::setBackgroundImage(std::shared_ptr<const Image> image, BarPosition position,
                                 BarMetrics metrics) {
  // The key is the pair of position and metrics; null removes the entry so that the lookup can
  // fall back.
  if (image) backgroundImages_[{position, metrics}] = std::move(image);
  else backgroundImages_.erase({position, metrics});
}

std::shared_ptr<const Image> Toolbar::backgroundImage(BarPosition position,
                                                      BarMetrics metrics) const {
  // Tries the exact position, then Any. The metrics have no such fallback: an image stored for
  // other metrics is not found.
  for (BarPosition p : {position, BarPosition::Any}) {
    auto found = backgroundImages_.find({p, metrics});
    if (found != backgroundImages_.end()) return found->second;
  }
  return nullptr;
}

bool Toolbar::tapItem(std::string_view label) {
  auto items = items_;  // an action may replace the items
  for (const auto& item : items) {
    if (!item || isSpace(*item) || item->label() != label) continue;
    // The first item with the label settles the matter: if it is disabled, a later item with the
    // same label is not tried.
    if (!item->isEnabled()) return false;
    return item->trigger();
  }
  return false;
}

void Toolbar::describe(Inspection& out) const {
  std::string line = "toolbar";
  for (const auto& item : items_) {
    if (!item || isSpace(*item)) continue;
    line += " [" + item->label() + (item->isEnabled() ? "]" : " (disabled)]");
  }
  out.line(std::move(line));
}

// Search bar.

SearchBar::SearchBar() : View(Rect{0, 0, 320, 44}) {}
SearchBar::SearchBar(Rect frame) : View(frame) {}

void SearchBar::setShowsCancelButton(bool s, bool) { showsCancelButton_ = s; }

bool SearchBar::becomeFirstResponder() {
  // Already editing counts as success, without telling the delegate a second time.
  if (editing_) return true;
  auto self = shared_from_this();  // delegates may drop the bar
  // The delegate may refuse before anything changes. It is fetched again for the later call, since
  // the first one may have replaced it.
  if (auto d = delegate(); d && !d->searchBarShouldBeginEditing(*this)) return false;
  if (!View::becomeFirstResponder()) return false;
  // Set before the delegate hears of it, so a delegate that calls becomeFirstResponder again gets
  // the early answer instead of a second round of notices.
  editing_ = true;
  if (auto d = delegate()) d->searchBarTextDidBeginEditing(*this);
  return true;
}

bool SearchBar::resignFirstResponder() {
  if (!editing_) return View::resignFirstResponder();
  auto self = shared_from_this();
  // Cleared first, so that a nested resign from the delegate takes the short path above and does
  // not report the end twice.
  editing_ = false;
  View::resignFirstResponder();
  if (auto d = delegate()) d->searchBarTextDidEndEditing(*this);
  return true;
}

// Types one code point at a time, asking the delegate about each, and answers how many were
// accepted. A refused one is skipped and typing goes on: "a1b" with a delegate that refuses digits
// adds "ab" and answers 2. Editing is begun first if necessary; if that is refused, nothing is
// typed.
std::size_t SearchBar::typeText(std::string_view text) {
  auto self = shared_from_this();
  if (!editing_ && !becomeFirstResponder()) return 0;
  std::size_t accepted = 0;
  for (const auto& ch : platform::text::codePoints(text)) {
    if (!editing_) break;  // a delegate ended the editing
    // An empty range at the end of the text, since typing only appends. It counts UTF-16 units, in
    // which a character outside the basic plane takes two.
    Range at{platform::text::utf16Length(text_), 0};
    if (auto d = delegate(); d && !d->searchBarShouldChangeTextInRange(*this, at, ch)) continue;
    text_ += ch;
    ++accepted;
    if (auto d = delegate()) d->searchBarTextDidChange(*this, text_);
  }
  return accepted;
}

// Removes the last code point. Two lengths are involved: the delegate's range is in UTF-16 units,
// while the string shrinks by the bytes of that piece. For "a" followed by an emoji the range is
// {1, 2}.
bool SearchBar::deleteBackward() {
  if (!editing_ || text_.empty()) return false;
  auto self = shared_from_this();
  auto chars = platform::text::codePoints(text_);
  std::size_t len = platform::text::utf16Length(chars.back());
  Range range{platform::text::utf16Length(text_) - len, len};
  if (auto d = delegate(); d && !d->searchBarShouldChangeTextInRange(*this, range, {})) {
    return false;
  }
  text_.resize(text_.size() - chars.back().size());
  if (auto d = delegate()) d->searchBarTextDidChange(*this, text_);
  return true;
}

bool SearchBar::tapSearch() {
  if (!editing_) return false;
  auto self = shared_from_this();
  // The search tap does not end editing or change the text; that is left to the delegate.
  if (auto d = delegate()) d->searchBarSearchButtonClicked(*this);
  return true;
}

bool SearchBar::tapCancel() {
  // Needs the button to be showing but not editing to be under way. Text and focus stay as they
  // are unless the delegate changes them.
  if (!showsCancelButton_) return false;
  auto self = shared_from_this();
  if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
  return true;
}

void SearchBar::describe(Inspection& out) const {
  std::string line = "search " + Inspection::quote(text_);
  if (!placeholder_.empty()) line += " (" + placeholder_ + ")";
  if (showsCancelButton_) line += " [取消]";
  out.line(std::move(line));
}

// Picker.

PickerView::PickerView() : View(Rect{0, 0, 320, 216}) {}
PickerView::PickerView(Rect frame) : View(frame) {}

// Forgets the cached wheels, and with them the selected rows. The new source is not asked here but
// when something first needs the data.
void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> d) {
  dataSource_ = std::move(d);
  loaded_ = false;
  components_.clear();
}

void PickerView::ensureLoaded() const {
  if (loaded_) return;
  auto source = dataSource_.lock();
  if (!source) return;
  // Set before the source is asked, so a source that queries the picker from its callback does not
  // start a second load. When the source is gone the flag stays false, and a later call tries
  // again.
  loaded_ = true;
  int n = std::max(0, source->numberOfComponentsInPickerView(const_cast<PickerView&>(*this)));
  components_.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) loadComponent(c);
}

void PickerView::loadComponent(int component) const {
  // The source is held weakly, so it is locked again for each wheel. A negative row count from it
  // is treated as 0.
  auto source = dataSource_.lock();
  if (!source || component < 0 || component >= static_cast<int>(components_.size())) return;
  auto& comp = components_[static_cast<std::size_t>(component)];
  comp.rows = std::max(
      0, source->pickerViewNumberOfRowsInComponent(const_cast<PickerView&>(*this), component));
  // The wheel keeps its row when it still exists, else stops at the last.
  comp.selected = std::clamp(comp.selected, 0, std::max(0, comp.rows - 1));
}

int PickerView::numberOfComponents() const {
  ensureLoaded();
  return static_cast<int>(components_.size());
}

int PickerView::numberOfRowsInComponent(int component) const {
  // numberOfComponents() loads the data if needed, so this check has to come before components_ is
  // indexed.
  if (component < 0 || component >= numberOfComponents()) return 0;
  return components_[static_cast<std::size_t>(component)].rows;
}

Size PickerView::rowSizeForComponent(int component) const {
  int n = numberOfComponents();
  if (component < 0 || component >= n) return {};
  auto d = delegate_.lock();
  auto* self = const_cast<PickerView*>(this);
  // Width and height fall back separately. Without a delegate width, the wheels share the frame
  // equally: 320 across two wheels gives 160 each. The range check above ensures n is at least 1
  // for the division.
  std::optional<double> width = d ? d->pickerViewWidthForComponent(*self, component) : std::nullopt;
  std::optional<double> height =
      d ? d->pickerViewRowHeightForComponent(*self, component) : std::nullopt;
  return {width.value_or(frame().width() / n), height.value_or(kDefaultRowHeight)};
}

void PickerView::reloadAllComponents() {
  // A first load already asks for everything, so reloading on top of it would query the source
  // twice.
  if (!loaded_) {
    ensureLoaded();
    return;
  }
  auto source = dataSource_.lock();
  if (!source) return;
  int n = std::max(0, source->numberOfComponentsInPickerView(*this));
  // Resizing keeps the wheels that remain, together with their selection, which loadComponent then
  // fits to the new count: row 7 of 10 becomes row 4 when 5 rows are left.
  components_.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) loadComponent(c);
}

void PickerView::reloadComponent(int component) {
  if (!loaded_) {
    ensureLoaded();
    return;
  }
  loadComponent(component);
}

// The program's way to choose a row: the delegate is not told, and a row or component out of range
// is ignored rather than clamped.
void PickerView::selectRow(int row, int component, bool) {
  if (component < 0 || component >= numberOfComponents()) return;
  auto& comp = components_[static_cast<std::size_t>(component)];
  if (row < 0 || row >= comp.rows) return;
  comp.selected = row;
}

int PickerView::selectedRowInComponent(int component) const {
  if (component < 0 || component >= numberOfComponents()) return -1;
  const auto& comp = components_[static_cast<std::size_t>(component)];
  // An empty wheel still stores 0 as its row, so the count is checked to answer -1, the same as
  // for a component that does not exist.
  return comp.rows == 0 ? -1 : comp.selected;
}

// The person's way to choose a row. The delegate is told even if the wheel stops where it already
// was; a row that does not exist is refused.
bool PickerView::spinTo(int row, int component) {
  if (!isUserInteractionEnabled()) return false;
  if (component < 0 || component >= numberOfComponents()) return false;
  if (row < 0 || row >= components_[static_cast<std::size_t>(component)].rows) return false;
  auto self = shared_from_this();
  selectRow(row, component);
  if (auto d = delegate()) d->pickerViewDidSelectRowInComponent(*this, row, component);
  return true;
}

std::shared_ptr<View> PickerView::viewForRow(int row, int component) const {
  if (row < 0 || row >= numberOfRowsInComponent(component)) return nullptr;
  auto d = delegate_.lock();
  if (!d) return nullptr;
  // Each wheel remembers the last view the delegate gave and offers it for reuse. A delegate that
  // refills that view returns the same object for another row, so read what you need from a view
  // before asking for the next.
  auto& comp = components_[static_cast<std::size_t>(component)];
  auto view = d->pickerViewViewForRowForComponentReusingView(const_cast<PickerView&>(*this), row,
                                                             component, comp.shown);
  if (view) comp.shown = view;
  return view;
}

std::optional<std::string> PickerView::titleForRow(int row, int component) const {
  if (row < 0 || row >= numberOfRowsInComponent(component)) return std::nullopt;
  auto d = delegate_.lock();
  if (!d) return std::nullopt;
  // A title from the delegate comes first; the row's view is asked for just when there is none,
  // and its visible text stands in. Nothing comes back if the delegate supplies neither.
  if (auto t =
          d->pickerViewTitleForRowForComponent(const_cast<PickerView&>(*this), row, component)) {
    return t;
  }
  if (auto v = viewForRow(row, component)) return v->visibleText();
  return std::nullopt;
}

void PickerView::describe(Inspection& out) const {
  std::string line = "picker";
  int n = numberOfComponents();
  for (int c = 0; c < n; ++c) {
    if (c > 0) line += " |";
    // A wheel with no rows, or a row with no title, prints as "-", so the number of parts between
    // bars still matches the number of wheels.
    int row = selectedRowInComponent(c);
    auto title = row < 0 ? std::nullopt : titleForRow(row, c);
    line += title ? " " + Inspection::quote(*title) : std::string(" -");
  }
  out.line(std::move(line));
  // Every row of each wheel, the one at the centre in brackets: what `pick`
  // can choose.
  out.indent();
  for (int c = 0; c < n; ++c) {
    std::string rows = "rows";
    int selected = selectedRowInComponent(c);
    for (int row = 0; row < numberOfRowsInComponent(c); ++row) {
      auto title = titleForRow(row, c);
      // An untitled row prints as an empty quoted text, so it keeps its place and rows can be
      // counted by position.
      std::string shown = Inspection::quote(title.value_or(""));
      rows += row == selected ? " [" + shown + "]" : " " + shown;
    }
    out.line(std::move(rows));
  }
  out.outdent();
}

// Date picker.

DatePicker::DatePicker() : Control(Rect{0, 0, 320, 216}), date_(platform::now()) {}
// Starts at the current time, with the frame as given.
DatePicker::DatePicker(Rect frame) : Control(frame), date_(platform::now()) {}

platform::TimeInterval DatePicker::clamp(platform::TimeInterval d) const {
  // The maximum is applied last, so it wins when the limits are crossed: with a minimum of 100 and
  // a maximum of 50, a date of 70 becomes 100 and then 50.
  if (minimum_ && d < *minimum_) d = *minimum_;
  if (maximum_ && d > *maximum_) d = *maximum_;
  return d;
}

void DatePicker::setDate(platform::TimeInterval date, bool) { date_ = clamp(date); }

void DatePicker::setMinimumDate(std::optional<platform::TimeInterval> d) {
  minimum_ = d;
  // The date is fitted again when a limit changes, without an event. Removing a limit does not
  // bring back the date it cut off.
  date_ = clamp(date_);
}

void DatePicker::setMaximumDate(std::optional<platform::TimeInterval> d) {
  maximum_ = d;
  date_ = clamp(date_);
}

void DatePicker::setMinuteInterval(int m) {
  // Accepts divisors of 60 up to 30, so that the steps fit evenly into an hour. Another value,
  // such as 7, is ignored and the previous interval stays.
  if (m >= 1 && m <= 30 && 60 % m == 0) minuteInterval_ = m;
}

void DatePicker::setCountDownDuration(platform::TimeInterval d) {
  // From zero to 86340 seconds, which is 23 hours and 59 minutes.
  countDown_ = std::clamp(d, 0.0, 86400.0 - 60);
}

bool DatePicker::spinTo(platform::TimeInterval date) {
  if (!touchable(*this)) return false;
  if (mode_ == DatePickerMode::Time || mode_ == DatePickerMode::DateAndTime) {
    // The wheels have no seconds, and minutes only on the interval.
    auto f = platform::calendarFields(date, timeZone_);
    // Rounds down to the interval: with 5 minutes, 10:17:42 loses 42 seconds and 17 % 5 = 2
    // minutes, giving 10:15:00. The floor drops fractions of a second.
    date = std::floor(date) - f.second - (f.minute % minuteInterval_) * 60.0;
  }
  double old = date_;
  // Clamped after rounding, so a limit holds even when it does not lie on the interval. The event
  // is sent just when the result differs from the old date.
  date_ = clamp(date);
  if (date_ != old) sendActionsForControlEvents(kValueChanged);
  return true;
}

void DatePicker::describe(Inspection& out) const {
  std::string shown;
  switch (mode_) {
    case DatePickerMode::Date:
      shown = platform::formatDate(date_, "yyyy-MM-dd", timeZone_);
      break;
    case DatePickerMode::Time:
      shown = platform::formatDate(date_, "HH:mm", timeZone_);
      break;
    case DatePickerMode::DateAndTime:
      shown = platform::formatDate(date_, "yyyy-MM-dd HH:mm", timeZone_);
      break;
    case DatePickerMode::CountDownTimer: {
      // Seconds are dropped: 5400 gives 90 minutes and prints as 1:30. This mode shows countDown_,
      // while the other modes format date_ in the picker's time zone.
      long minutes = static_cast<long>(countDown_ / 60);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%ld:%02ld", minutes / 60, minutes % 60);
      shown = buf;
      break;
    }
  }
  out.line(withState("date picker " + shown, *this));
}

}  // namespace ui
