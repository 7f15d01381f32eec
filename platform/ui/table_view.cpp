/*
 * Lays out sections and rows from a data source and a delegate, holding cells for the rows that
 * cross the visible bounds. Data runs from loadSections (counts, titles, section views) through
 * computeGeometry (tops and heights) to updateVisibleCells (making and recycling cells).
 * reloadData and applyUpdates repeat that whole path, relayout just its last two steps. Loading is
 * lazy, so queries call ensureLoaded first. Index paths in visible_, selected_ and confirming_
 * refer to sections_, so a change of data must drop or remap them. The tap and swipe methods play
 * a person's hand, and describe reads rows off screen too.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <stdexcept>

#include "platform/foundation/run_loop.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"

namespace ui {

namespace {

constexpr double kCellMargin = 15;
constexpr double kAccessoryWidth = 33;
constexpr double kEditingControlWidth = 38;
constexpr double kValue2TitleWidth = 67;

// Tests the view alone, not its ancestors, so callers walk the tree and stop at the first view
// that fails. An alpha of 0.01 counts as not shown.
bool shown(const View& v) { return !v.isHidden() && v.alpha() > 0.01; }

// Filled by position as {y, x, text}; both coordinates are doubles, so swapping them would compile
// and only spoil the sort in visibleTexts.
struct PlacedText {
  double y, x;
  std::string text;
};

// Texts of the labels, buttons and fields under `v` (inclusive), with
// their positions in the coordinates `v`'s frame is given in.
void collectTexts(const View& v, double originX, double originY,
                  const std::vector<const View*>& skip, std::vector<PlacedText>& out) {
  if (!shown(v)) return;
  // A skipped view takes its whole subtree with it. visibleTexts passes the two standard labels
  // here, having listed them already.
  if (std::find(skip.begin(), skip.end(), &v) != skip.end()) return;
  double x = originX + v.frame().x(), y = originY + v.frame().y();
  if (dynamic_cast<const Label*>(&v) || dynamic_cast<const Button*>(&v) ||
      dynamic_cast<const TextField*>(&v)) {
    std::string text = v.visibleText();
    if (!text.empty()) out.push_back({y, x, std::move(text)});
  }
  if (!v.describesSubviews()) return;
  // Subview frames are given in the bounds of `v`, so a scrolled bounds origin is subtracted: with
  // `v` at x 10 and its bounds at x 4, a child at x 20 lands at 10 - 4 + 20 = 26.
  for (const auto& sub : v.subviews())
    collectTexts(*sub, x - v.bounds().x(), y - v.bounds().y(), skip, out);
}

// What the row line's texts do not name, printed under the row: controls
// that show a state rather than a text (switches, segments ...), the
// fields and text views (with their names, by which they are reached) and
// buttons that show only a picture.
void collectStateControls(const View& v, std::vector<const View*>& out) {
  if (!shown(v)) return;
  const auto* button = dynamic_cast<const Button*>(&v);
  // Buttons are settled before the general control test, so that a titled one is left to the row
  // line and not listed again.
  if (button) {
    if (button->currentTitle().empty()) out.push_back(&v);
    return;
  }
  if (dynamic_cast<const Control*>(&v) || dynamic_cast<const TextView*>(&v)) {
    out.push_back(&v);
    // No descent below a listed view: it is handed whole to the inspector, and its inner parts
    // would otherwise appear twice.
    return;
  }
  if (!v.describesSubviews()) return;
  for (const auto& sub : v.subviews()) collectStateControls(*sub, out);
}

std::string accessoryMark(const TableViewCell& cell) {
  // A custom accessory view takes the place of the built-in mark whatever accessoryType says, the
  // same precedence as in layoutSubviews.
  if (cell.accessoryView()) return {};
  switch (cell.accessoryType()) {
    case TableViewCellAccessoryType::DisclosureIndicator:
      return " >";
    case TableViewCellAccessoryType::Checkmark:
      return " ✓";
    case TableViewCellAccessoryType::DetailDisclosureButton:
      return " (i)";
    case TableViewCellAccessoryType::None:
      break;
  }
  return {};
}

std::string rowLine(const std::string& kind, const std::vector<std::string>& texts,
                    const TableViewCell& cell) {
  std::string line = kind;
  for (const auto& t : texts) line += " " + Inspection::quote(t);
  return line + accessoryMark(cell);
}

// Turns {2, 1, 2} into {1, 2}. applyUpdates depends on both effects: contains() searches by halves
// and needs sorted input, and the counts of inserted and deleted rows must not count a repeated
// path twice.
template <class T>
void sortUnique(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Needs a sorted vector; in an unsorted one a present value could be missed.
bool contains(const std::vector<int>& v, int x) {
  return std::binary_search(v.begin(), v.end(), x);
}
bool contains(const std::vector<IndexPath>& v, const IndexPath& x) {
  return std::binary_search(v.begin(), v.end(), x);
}

std::string str(int n) { return std::to_string(n); }

}  // namespace

// Section 1, row 4 gives "[1, 4]".
std::string toString(const IndexPath& ip) {
  return "[" + std::to_string(ip.section) + ", " + std::to_string(ip.row) + "]";
}

// ---------------------------------------------------------------- cell

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect{0, 0, 320, 44})) {
  // The content view is not added as a subview here, because no shared pointer owns the cell yet;
  // attachParts does it later. Its clear colour lets the background views show through.
  contentView_->setBackgroundColor(Color::clear());
  contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  setBackgroundColor(Color::whiteColor());
}

void TableViewCell::attachParts() {
  // During construction nothing can be attached, so the call returns and a later one catches up.
  // Calling again changes nothing, since a part is added only when its superview is not this cell.
  if (weak_from_this().expired()) return;
  if (backgroundView_ && backgroundView_->superview().get() != this)
    insertSubview(backgroundView_, 0);
  if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() != this) {
    // Index 1 puts the selected background just above the plain one; without a plain one it goes
    // to the very back. The content and accessory views are added after both and so lie in front.
    insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
  }
  if (contentView_->superview().get() != this) addSubview(contentView_);
  if (accessoryView_ && accessoryView_->superview().get() != this) addSubview(accessoryView_);
}

// Attaches first, so that a view the caller adds to the content is already part of the cell's
// tree.
const std::shared_ptr<View>& TableViewCell::contentView() {
  attachParts();
  return contentView_;
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
  // The label is made on first request, so a cell that never asks for it has a null textLabel_,
  // which layout, highlighting and reading all test for.
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    if (style_ == TableViewCellStyle::Value2) {
      textLabel_->setFont(Font::boldSystem(12));
      textLabel_->setTextColor(Color::rgba(0, 0.478, 1));
      textLabel_->setTextAlignment(TextAlignment::Right);
    } else {
      textLabel_->setFont(Font::system(style_ == TableViewCellStyle::Subtitle ? 16 : 17));
    }
    contentView_->addSubview(textLabel_);
    attachParts();
    setNeedsLayout();
  }
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  // The Default style has no second label, so callers must be ready for null.
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    switch (style_) {
      case TableViewCellStyle::Value1:
        detailTextLabel_->setTextColor(Color::rgb255(142, 142, 147));
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
        break;
      case TableViewCellStyle::Value2:
        detailTextLabel_->setFont(Font::boldSystem(12));
        break;
      default:
        detailTextLabel_->setFont(Font::system(12));
        break;
    }
    contentView_->addSubview(detailTextLabel_);
    attachParts();
    setNeedsLayout();
  }
  return detailTextLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    // Added to the content view rather than the cell, so it shifts along with the texts when
    // editing or an accessory narrows the content.
    contentView_->addSubview(imageView_);
    attachParts();
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_ == view) return;
  // The old view may have been moved into another parent since, and must then be left there.
  if (accessoryView_ && accessoryView_->superview().get() == this)
    accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  attachParts();
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_ == view) return;
  if (backgroundView_ && backgroundView_->superview().get() == this)
    backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  // Sized at once so it fits before the next layout pass; layoutSubviews keeps it matched to the
  // bounds afterwards.
  if (backgroundView_) backgroundView_->setFrame(bounds());
  attachParts();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_ == view) return;
  if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) {
    selectedBackgroundView_->removeFromSuperview();
  }
  selectedBackgroundView_ = std::move(view);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
  attachParts();
  // A new view arrives with its own hidden state, so it is brought into line with the current
  // selection; otherwise it could show on an unselected cell.
  applyHighlight();
}

void TableViewCell::applyHighlight() {
  // Selection style None suppresses the look only: selected_ and highlighted_ keep their values.
  // Either flag alone is enough to light the cell.
  bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  if (textLabel_) textLabel_->setHighlighted(on);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
  if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!on);
}

void TableViewCell::setSelected(bool selected, bool /*animated*/) {
  selected_ = selected;
  applyHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool /*animated*/) {
  highlighted_ = highlighted;
  applyHighlight();
}

// The table sets editingStyle_ before calling this, because the layout forced here reads it. An
// unchanged flag returns early without a layout.
void TableViewCell::setEditing(bool editing, bool /*animated*/) {
  if (editing_ == editing) return;
  editing_ = editing;
  setNeedsLayout();
  layoutIfNeeded();
}

// Resets just selection and highlight. Texts, images and accessories from the former row remain,
// so the data source has to set them again for the new one.
void TableViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
  applyHighlight();
}

void TableViewCell::layoutSubviews() {
  // Catches parts that were set before a shared pointer owned the cell.
  attachParts();
  Rect b = bounds();
  double right = 0;
  if (accessoryView_) {
    Rect a = accessoryView_->frame();
    // A 20-wide accessory in a 320-wide cell sits at 320 - 15 - 20 = 285 and keeps its own size,
    // centred in height. It takes 20 + 15 = 35 from the content, which then ends at 285 as well.
    accessoryView_->setFrame({b.width() - kCellMargin - a.width(), (b.height() - a.height()) / 2,
                              a.width(), a.height()});
    right = a.width() + kCellMargin;
  } else if (accessoryType_ != TableViewCellAccessoryType::None) {
    right = kAccessoryWidth;
  }
  // Room for the editing control is made only when the row has an editing style. With one and no
  // accessory, a 320-wide cell gives the content x 38 and width 282.
  double left =
      editing_ && editingStyle_ != TableViewCellEditingStyle::None ? kEditingControlWidth : 0;
  contentView_->setFrame({left, 0, std::max(0.0, b.width() - left - right), b.height()});
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);

  // Read after the content frame is set above, since the label widths below derive from the
  // narrowed size.
  Size content = contentView_->bounds().size;
  double h = content.height;
  double x = kCellMargin;
  if (imageView_) {
    Size s = imageView_->image() ? imageView_->image()->size() : Size{};
    imageView_->setFrame({kCellMargin, (h - s.height) / 2, s.width, s.height});
    // A 30-wide image moves the text start to 15 + 30 + 15 = 60. An image view without an image
    // takes no room, so the text stays at 15.
    if (s.width > 0) x += s.width + kCellMargin;
  }
  // A content width of 320 without an image leaves 320 - 15 - 15 = 290 for text, which Value1
  // splits into two halves of 145. The floor of 0 covers cells narrower than their margins.
  double w = std::max(0.0, content.width - x - kCellMargin);
  switch (style_) {
    case TableViewCellStyle::Default:
      if (textLabel_) textLabel_->setFrame({x, 0, w, h});
      break;
    case TableViewCellStyle::Value1:
      if (textLabel_) textLabel_->setFrame({x, 0, w / 2, h});
      if (detailTextLabel_) detailTextLabel_->setFrame({x + w / 2, 0, w / 2, h});
      break;
    case TableViewCellStyle::Value2: {
      // With w at 290 the title gets 67, and the detail starts at 15 + 67 + 6 = 88 with a width of
      // 290 - 67 - 6 = 217.
      double title = std::min(w, kValue2TitleWidth);
      if (textLabel_) textLabel_->setFrame({x, 0, title, h});
      if (detailTextLabel_)
        detailTextLabel_->setFrame({x + title + 6, 0, std::max(0.0, w - title - 6), h});
      break;
    }
    case TableViewCellStyle::Subtitle:
      // At a height of 44 the title takes the upper 24.2 and the detail the lower 19.8.
      if (textLabel_) textLabel_->setFrame({x, 0, w, h * 0.55});
      if (detailTextLabel_) detailTextLabel_->setFrame({x, h * 0.55, w, h * 0.45});
      break;
  }
}

// The order is the title label, the detail label, other content texts by position, then accessory
// texts. Whether the cell itself is shown is not tested here; the table does that before it prints
// or returns a row.
std::vector<std::string> TableViewCell::visibleTexts() const {
  std::vector<std::string> texts;
  auto shownInCell = [this](const std::shared_ptr<Label>& label) {
    if (!label || label->text().empty()) return false;
    // A hidden container hides its label, so the walk climbs from the label and stops below the
    // cell.
    for (const View* v = label.get(); v && v != this; v = v->superview().get()) {
      if (!shown(*v)) return false;
    }
    return true;
  };
  if (shownInCell(textLabel_)) texts.push_back(textLabel_->text());
  if (shownInCell(detailTextLabel_)) texts.push_back(detailTextLabel_->text());

  // A label that was never made adds a null entry, which matches no view.
  std::vector<const View*> skip{textLabel_.get(), detailTextLabel_.get()};
  std::vector<PlacedText> placed;
  // The recursion starts at the subviews, so the content view's own visibility has to be tested
  // here, and its frame and bounds offset passed in by hand.
  if (shown(*contentView_)) {
    for (const auto& sub : contentView_->subviews()) {
      collectTexts(*sub, contentView_->frame().x() - contentView_->bounds().x(),
                   contentView_->frame().y() - contentView_->bounds().y(), skip, placed);
    }
  }
  // Reading order: upper texts first, then left to right. Heights are compared exactly, so a text
  // at y 5, x 200 comes before one at y 6, x 10. Texts at the same position keep their subview
  // order.
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedText& a, const PlacedText& b) {
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  });
  std::vector<PlacedText> accessory;
  // Accessory texts are collected apart and left unsorted, so they end the list even when they
  // stand higher than the content.
  if (accessoryView_) collectTexts(*accessoryView_, 0, 0, skip, accessory);
  for (auto& p : placed) texts.push_back(std::move(p.text));
  for (auto& p : accessory) texts.push_back(std::move(p.text));
  return texts;
}

void TableViewCell::describe(Inspection& out) const {
  out.line(rowLine("cell", visibleTexts(), *this) + (selected_ ? " (selected)" : ""));
}

std::string TableViewCell::visibleText() const {
  std::string joined;
  for (const auto& t : visibleTexts()) joined += (joined.empty() ? "" : " ") + t;
  return joined;
}

bool TableViewCell::simulateTap() {
  if (!isUserInteractionEnabled()) return false;
  auto table = table_.lock();
  // Without a table the cell behaves as a plain view.
  if (!table) return View::simulateTap();
  // Going through tapRow applies the table's own rules on selection and its delegate calls. A cell
  // that no longer stands for a visible row has no path, and the tap answers false.
  auto ip = table->indexPathForCell(*this);
  return ip && table->tapRow(*ip);
}

// ---------------------------------------------------------------- table

TableView::TableView(TableViewStyle style) : TableView(Rect{}, style) {}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244)
                                                      : Color::whiteColor());
}

// Forgets all that was read from the former source; the new one is first asked when the scheduled
// load or an earlier query arrives.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> d) {
  dataSource_ = std::move(d);
  selected_.reset();
  confirming_.reset();
  // The reuse pool is not emptied, so the new source can be handed cells made by the former one
  // when their identifiers match.
  for (auto& [ip, cell] : visible_) recycle(cell);
  visible_.clear();
  // Must come before the clear: sections_ is how the header and footer views are found for
  // removal.
  removeSectionViews();
  sections_.clear();
  loaded_ = false;
  scheduleLoad();
}

std::shared_ptr<TableViewDelegate> TableView::delegate() const {
  // The base class stores the delegate, and the cast recovers the table's interface. It gives null
  // when a plain scroll view delegate was set through the base.
  return std::dynamic_pointer_cast<TableViewDelegate>(ScrollView::delegate());
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

// Used for rows whose height the delegate leaves open. Before the first load relayout does
// nothing, and the load then picks the value up.
void TableView::setRowHeight(double h) {
  rowHeight_ = h;
  relayout();
}

void TableView::setSectionHeaderHeight(double h) {
  headerHeight_ = h;
  relayout();
}

void TableView::setSectionFooterHeight(double h) {
  footerHeight_ = h;
  relayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_ == view) return;
  if (tableHeaderView_ && tableHeaderView_->superview().get() == this)
    tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  // Added before relayout, which gives it the table's width and its place but keeps its own
  // height.
  if (tableHeaderView_) addSubview(tableHeaderView_);
  relayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_ == view) return;
  if (tableFooterView_ && tableFooterView_->superview().get() == this)
    tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  relayout();
}

// --- loading and geometry

void TableView::scheduleLoad() {
  // Like the platform's first layout pass: after the current turn of the
  // main run loop, so the screen has finished setting itself up.
  if (loaded_ || loadScheduled_ || !window()) return;
  // A weak pointer, so that the queued call does not keep a discarded table alive.
  std::weak_ptr<View> weak = weak_from_this();
  if (weak.expired()) return;
  loadScheduled_ = true;
  platform::RunLoop::main()->perform([weak] {
    auto self = std::static_pointer_cast<TableView>(weak.lock());
    if (!self) return;
    // Cleared before the window test, so that a table taken off its window in the meantime can be
    // scheduled again when it returns.
    self->loadScheduled_ = false;
    // A query may have loaded the table already; ensureLoaded then returns at once.
    if (self->window()) self->ensureLoaded();
  });
}

void TableView::ensureLoaded() {
  if (loaded_) return;
  loadSections();
  computeGeometry();
  updateVisibleCells();
}

std::vector<std::shared_ptr<View>> TableView::sectionViews() {
  ensureLoaded();
  std::vector<std::shared_ptr<View>> views;
  for (const auto& s : sections_) {
    for (const auto* v : {&s.headerView, &s.footerView}) {
      if (*v) views.push_back(*v);
    }
  }
  return views;
}

void TableView::removeSectionViews() {
  for (auto& s : sections_) {
    for (auto* v : {&s.headerView, &s.footerView}) {
      // A view that has since been given to another parent is left where it is.
      if (*v && (*v)->superview().get() == this) (*v)->removeFromSuperview();
    }
  }
}

void TableView::loadSections() {
  // Data source code runs below and may release the last outside reference to the table; `keep`
  // holds it until the method returns.
  auto keep = weak_from_this().lock();
  removeSectionViews();
  sections_.clear();
  // Set before the data source is asked, so that a query made from inside its answers does not
  // start a second load. A table without a source also counts as loaded, with no sections.
  loaded_ = true;
  auto ds = dataSource();
  if (!ds) return;
  // A negative count is taken as 0, which also keeps the cast to an unsigned size valid.
  int count = std::max(0, ds->numberOfSectionsInTableView(*this));
  sections_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) loadSection(sections_[static_cast<std::size_t>(i)], i);
}

void TableView::loadSection(Section& section, int index) {
  auto ds = dataSource();
  auto d = delegate();
  // Counts and titles come from the data source, section views from the delegate. Heights are not
  // asked here but in computeGeometry, so relayout can refresh them without reading the data
  // again.
  section.rows = ds ? std::max(0, ds->tableViewNumberOfRowsInSection(*this, index)) : 0;
  section.headerTitle = ds ? ds->tableViewTitleForHeaderInSection(*this, index) : std::nullopt;
  section.footerTitle = ds ? ds->tableViewTitleForFooterInSection(*this, index) : std::nullopt;
  section.headerView = d ? d->tableViewViewForHeaderInSection(*this, index) : nullptr;
  section.footerView = d ? d->tableViewViewForFooterInSection(*this, index) : nullptr;
  if (section.headerView) addSubview(section.headerView);
  if (section.footerView) addSubview(section.footerView);
}

void TableView::computeGeometry() {
  auto d = delegate();
  double width = bounds().width();
  double y = 0;
  if (tableHeaderView_ && !tableHeaderView_->isHidden()) {
    // The header's height is its own and the width is the table's. A hidden header takes no room,
    // so the first section then starts at 0.
    double h = tableHeaderView_->frame().height();
    tableHeaderView_->setFrame({0, 0, width, h});
    y += h;
  }
  bool grouped = style_ == TableViewStyle::Grouped;
  for (int i = 0; i < static_cast<int>(sections_.size()); ++i) {
    Section& s = sections_[static_cast<std::size_t>(i)];
    s.top = y;
    std::optional<double> header =
        d ? d->tableViewHeightForHeaderInSection(*this, i) : std::nullopt;
    // An answer from the delegate wins, even 0. Without one, the default height applies to grouped
    // tables and to sections with a title or view; a bare section in a plain table gets 0.
    s.header = header.value_or(grouped || s.headerTitle || s.headerView ? headerHeight_ : 0);
    if (s.headerView) s.headerView->setFrame({0, y, width, s.header});
    y += s.header;
    s.rowTops.assign(static_cast<std::size_t>(s.rows), 0);
    s.rowHeights.assign(static_cast<std::size_t>(s.rows), 0);
    for (int r = 0; r < s.rows; ++r) {
      std::optional<double> h =
          d ? d->tableViewHeightForRowAtIndexPath(*this, IndexPath{i, r}) : std::nullopt;
      // Tops run on from one value: a 28-high header and three rows of 44 in the first section
      // give tops 28, 72 and 116, and the next part starts at 160.
      s.rowTops[static_cast<std::size_t>(r)] = y;
      // Negative heights become 0, so tops never decrease within a section. The early break in
      // updateVisibleCells relies on that order.
      s.rowHeights[static_cast<std::size_t>(r)] = std::max(0.0, h.value_or(rowHeight_));
      y += s.rowHeights[static_cast<std::size_t>(r)];
    }
    std::optional<double> footer =
        d ? d->tableViewHeightForFooterInSection(*this, i) : std::nullopt;
    s.footer = footer.value_or(grouped || s.footerTitle || s.footerView ? footerHeight_ : 0);
    if (s.footerView) s.footerView->setFrame({0, y, width, s.footer});
    y += s.footer;
  }
  if (tableFooterView_ && !tableFooterView_->isHidden()) {
    double h = tableFooterView_->frame().height();
    tableFooterView_->setFrame({0, y, width, h});
    y += h;
  }
  setContentSize({width, y});
}

void TableView::relayout() {
  if (!loaded_) return;
  computeGeometry();
  // Smaller heights can leave the old offset beyond the new end of the content, so it is pulled
  // back before cells are chosen.
  Point clamped = clampedOffset(contentOffset());
  if (clamped != contentOffset()) setContentOffset(clamped);
  updateVisibleCells();
}

// The guard for rowRect, which indexes its vectors unchecked. Paths from callers must pass here
// first.
bool TableView::validRow(const IndexPath& ip) const {
  return ip.section >= 0 && ip.section < static_cast<int>(sections_.size()) && ip.row >= 0 &&
         ip.row < sections_[static_cast<std::size_t>(ip.section)].rows;
}

Rect TableView::rowRect(const IndexPath& ip) const {
  // Needs a valid path and a finished computeGeometry, which fills rowTops and rowHeights.
  const Section& s = sections_[static_cast<std::size_t>(ip.section)];
  return {0, s.rowTops[static_cast<std::size_t>(ip.row)], bounds().width(),
          s.rowHeights[static_cast<std::size_t>(ip.row)]};
}

// --- cells

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& ip) {
  auto ds = dataSource();
  auto cell = ds ? ds->tableViewCellForRowAtIndexPath(*this, ip) : nullptr;
  if (!cell) {
    // A missing cell is an error of the data source and not an empty row, so it throws;
    // updateVisibleCells clears its guard and passes the exception on.
    throw std::logic_error("table view data source returned no cell for row " + toString(ip));
  }
  // This link lets a tap on the cell find its way back to the table.
  cell->table_ = std::static_pointer_cast<TableView>(weak_from_this().lock());
  cell->attachParts();
  TableViewCellEditingStyle style = TableViewCellEditingStyle::None;
  // `ds` cannot be null here, because without a source there was no cell and the method has
  // thrown. A row that may not be edited keeps style None, and without a delegate an editable row
  // gets Delete.
  if (editing_ && ds->tableViewCanEditRowAtIndexPath(*this, ip)) {
    auto d = delegate();
    style = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip)
              : TableViewCellEditingStyle::Delete;
  }
  // Set before setEditing, whose layout uses it to decide whether to leave room for the editing
  // control.
  cell->editingStyle_ = style;
  if (cell->isEditing() != editing_) cell->setEditing(editing_, false);
  // Selection belongs to the table, not to the cell: a dequeued cell comes back deselected and
  // takes its state from selected_.
  bool selected = selected_ == ip;
  if (cell->isSelected() != selected) cell->setSelected(selected, false);
  return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
  if (cell->superview().get() == this) cell->removeFromSuperview();
  // Without an identifier no request could find the cell again, so it leaves the table without
  // being pooled.
  if (cell->reuseIdentifier().empty()) return;
  auto& pool = reusePool_[cell->reuseIdentifier()];
  // A cell pooled twice could be dequeued for two rows at once.
  if (std::find(pool.begin(), pool.end(), cell) == pool.end()) pool.push_back(cell);
}

void TableView::updateVisibleCells() {
  // Cells are asked for during a pass, and that code may scroll or resize the table and land here
  // again; the guard turns such nested calls away.
  if (!loaded_ || laying_) return;
  laying_ = true;
  auto keep = weak_from_this().lock();
  try {
    Rect area = bounds();
    // Filled in section and row order, so it is sorted as the binary search below requires.
    std::vector<IndexPath> wanted;
    if (dataSource() && !area.isEmpty()) {
      for (int i = 0; i < static_cast<int>(sections_.size()); ++i) {
        const Section& s = sections_[static_cast<std::size_t>(i)];
        for (int r = 0; r < s.rows; ++r) {
          IndexPath ip{i, r};
          Rect rect = rowRect(ip);
          // A row starting right at the lower edge is already outside. With bounds from 0 to 100
          // and rows of 44, the tops 0, 44 and 88 are wanted, and the one at 132 ends the loop for
          // this section.
          if (rect.minY() >= area.maxY()) break;
          if (rect.intersects(area)) wanted.push_back(ip);
        }
      }
    }
    // Rows that left the screen are recycled before new cells are made, so the data source can
    // dequeue those very cells for the rows that came in.
    for (auto it = visible_.begin(); it != visible_.end();) {
      if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
        // Copied first, because erasing the entry may release the map's reference to the cell.
        auto cell = it->second;
        it = visible_.erase(it);
        recycle(cell);
      } else {
        ++it;
      }
    }
    for (const auto& ip : wanted) {
      auto found = visible_.find(ip);
      bool fresh = found == visible_.end();
      std::shared_ptr<TableViewCell> cell = fresh ? makeCell(ip) : found->second;
      if (fresh) {
        // Entered before the delegate hears of the cell, so that indexPathForCell already finds
        // it.
        visible_[ip] = cell;
        addSubview(cell);
      }
      // Kept cells get a new frame too: a change of height or an insertion above may have moved
      // their row.
      cell->setFrame(rowRect(ip));
      bool selected = selected_ == ip;
      if (cell->isSelected() != selected) cell->setSelected(selected, false);
      if (fresh) {
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        // Called after the layout, so the delegate meets the cell in its final size, and only when
        // the cell is new to the screen.
        if (auto d = delegate()) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
      } else {
        cell->layoutIfNeeded();
      }
    }
  } catch (...) {
    // Left set, the guard would turn away all later passes and the table would stay frozen.
    laying_ = false;
    throw;
  }
  laying_ = false;
  if (reloadWhileLaying_) {
    // Cleared before reloadData, which comes through this method again and would otherwise start
    // another reload without end.
    reloadWhileLaying_ = false;
    reloadData();
  }
}

void TableView::contentOffsetDidChange() { updateVisibleCells(); }

void TableView::didChangeFrame(Rect old) {
  // A mere move changes no geometry, so only a new size costs a relayout.
  if (old.size != frame().size) relayout();
}

void TableView::layoutSubviews() {
  ensureLoaded();
  updateVisibleCells();
}

// Joining a window is what starts the first load; scheduleLoad ignores the call that comes with
// leaving one.
void TableView::didMoveToWindow() { scheduleLoad(); }

// --- data

void TableView::reloadData() {
  if (laying_) {
    // Replacing sections_ and visible_ now would pull them from under the running pass, so the
    // request is noted and carried out when it ends.
    reloadWhileLaying_ = true;
    return;
  }
  auto keep = weak_from_this().lock();
  confirming_.reset();
  // A reload does not remap the selection as applyUpdates does: the old path may stand for
  // different data, so it is dropped.
  selected_.reset();
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : cells) recycle(cell);
  loadSections();
  computeGeometry();
  Point clamped = clampedOffset(contentOffset());
  if (clamped != contentOffset()) setContentOffset(clamped);
  updateVisibleCells();
}

int TableView::numberOfSections() {
  ensureLoaded();
  return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
  ensureLoaded();
  // An index out of range answers 0 instead of failing.
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  return sections_[static_cast<std::size_t>(section)].rows;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
  ensureLoaded();
  // An invalid path answers an empty rectangle.
  return validRow(indexPath) ? rowRect(indexPath) : Rect{};
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  ensureLoaded();
  std::vector<std::shared_ptr<TableViewCell>> cells;
  // The map is ordered by index path, so the cells come from top to bottom and not in the order
  // they were made.
  for (auto& [ip, cell] : visible_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  ensureLoaded();
  std::vector<IndexPath> paths;
  for (auto& [ip, cell] : visible_) paths.push_back(ip);
  return paths;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
  ensureLoaded();
  auto it = visible_.find(indexPath);
  // Null for a row that is off screen: no cell is made just to answer.
  return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
  ensureLoaded();
  for (auto& [ip, c] : visible_) {
    if (c.get() == &cell) return ip;
  }
  return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  // Null tells the data source that it has to make a cell itself.
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  // Clears the former row's selection and highlight; makeCell then applies the state of the new
  // row.
  cell->prepareForReuse();
  return cell;
}

// --- updates

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation) {
  // The animation is ignored here and in the other insert, delete and reload methods below, which
  // all just add to the pending batch.
  queueUpdate([&](Updates& u) {
    u.reloadSections.insert(u.reloadSections.end(), sections.begin(), sections.end());
  });
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation) {
  queueUpdate([&](Updates& u) {
    u.reloadRows.insert(u.reloadRows.end(), indexPaths.begin(), indexPaths.end());
  });
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation) {
  queueUpdate([&](Updates& u) {
    u.insertRows.insert(u.insertRows.end(), indexPaths.begin(), indexPaths.end());
  });
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation) {
  queueUpdate([&](Updates& u) {
    u.deleteRows.insert(u.deleteRows.end(), indexPaths.begin(), indexPaths.end());
  });
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation) {
  queueUpdate([&](Updates& u) {
    u.insertSections.insert(u.insertSections.end(), sections.begin(), sections.end());
  });
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation) {
  queueUpdate([&](Updates& u) {
    u.deleteSections.insert(u.deleteSections.end(), sections.begin(), sections.end());
  });
}

// Pairs may nest; the changes are applied when the outermost one closes.
void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  // An end without a matching begin is ignored, which keeps the depth from going below 0.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  Updates u = std::move(pending_);
  // Emptied before applying, since applyUpdates can throw or run code that queues further changes,
  // and those must not mix with this batch.
  pending_ = {};
  applyUpdates(std::move(u));
}

void TableView::queueUpdate(const std::function<void(Updates&)>& add) {
  add(pending_);
  // Outside a begin and end pair the change is applied at once, so the data source must already
  // hold its new data when it is reported.
  if (updateDepth_ > 0) return;
  Updates u = std::move(pending_);
  pending_ = {};
  applyUpdates(std::move(u));
}

void TableView::applyUpdates(Updates u) {
  // A table that has not read its data yet has nothing to reconcile; one
  // changed while it asks for cells reads everything again afterwards.
  if (laying_) {
    reloadWhileLaying_ = true;
    return;
  }
  if (!loaded_) {
    ensureLoaded();
    return;
  }
  auto keep = weak_from_this().lock();
  // The checks that use this run before the method touches visible_ or sections_, so a refused
  // batch leaves the rows and cells in place.
  auto fail = [](const std::string& message) {
    throw std::logic_error("Invalid update: " + message);
  };

  sortUnique(u.insertRows);
  sortUnique(u.deleteRows);
  sortUnique(u.reloadRows);
  sortUnique(u.insertSections);
  sortUnique(u.deleteSections);
  sortUnique(u.reloadSections);

  const int oldSections = static_cast<int>(sections_.size());
  // Reads the counts from before the update, which sections_ holds until loadSections runs further
  // down.
  auto oldRows = [&](int s) { return sections_[static_cast<std::size_t>(s)].rows; };
  // Deletions and reloads are given in the numbering before the update, insertions in the
  // numbering after it. The range checks and the mapping below follow that split.
  for (const auto* list : {&u.deleteSections, &u.reloadSections}) {
    for (int s : *list) {
      if (s < 0 || s >= oldSections) {
        fail("attempt to change section " + str(s) + ", but there are only " + str(oldSections) +
             " sections before the update");
      }
    }
  }
  for (const auto* list : {&u.deleteRows, &u.reloadRows}) {
    for (const auto& ip : *list) {
      // The section is tested first because oldRows would index outside the vector for an unknown
      // one.
      if (ip.section < 0 || ip.section >= oldSections || ip.row < 0 ||
          ip.row >= oldRows(ip.section)) {
        fail("attempt to delete or reload row " + str(ip.row) + " from section " + str(ip.section) +
             ", which does not exist before the update");
      }
    }
  }
  for (const auto& ip : u.reloadRows) {
    if (contains(u.deleteRows, ip) || contains(u.deleteSections, ip.section)) {
      fail("attempt to delete and reload the same row " + toString(ip));
    }
  }

  auto ds = dataSource();
  // From here on the data source is asked for its new state, which the reported changes have to
  // explain exactly.
  const int newSections = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
  const int inserted = static_cast<int>(u.insertSections.size());
  const int deleted = static_cast<int>(u.deleteSections.size());
  // Three sections with one inserted and two deleted must now be two.
  if (newSections != oldSections + inserted - deleted) {
    fail(
        "invalid number of sections. The number of sections contained in the table view after "
        "the update (" +
        str(newSections) +
        ") must be equal to the number of sections contained "
        "in the table view before the update (" +
        str(oldSections) +
        "), plus or minus the number "
        "of sections inserted or deleted (" +
        str(inserted) + " inserted, " + str(deleted) + " deleted).");
  }
  for (int s : u.insertSections) {
    if (s < 0 || s >= newSections) {
      fail("attempt to insert section " + str(s) + " but there are only " + str(newSections) +
           " sections after the update");
    }
  }

  // Surviving sections keep their order: old and new indices pair up.
  std::vector<int> newToOld(static_cast<std::size_t>(newSections), -1);
  // -1 marks a deleted section here and an inserted one in newToOld.
  std::vector<int> oldToNew(static_cast<std::size_t>(oldSections), -1);
  // With three old sections, 0 deleted and 1 inserted, old 1 becomes new 0, new 1 is passed over,
  // and old 2 becomes new 2. The count and range checks above guarantee a free place for each
  // survivor, so n stays in range.
  for (int o = 0, n = 0; o < oldSections; ++o) {
    if (contains(u.deleteSections, o)) continue;
    while (n < newSections && contains(u.insertSections, n)) ++n;
    newToOld[static_cast<std::size_t>(n)] = o;
    oldToNew[static_cast<std::size_t>(o)] = n;
    ++n;
  }

  std::vector<int> newRows(static_cast<std::size_t>(newSections), 0);
  for (int s = 0; s < newSections; ++s) {
    // `ds` needs no test: without a source newSections is 0 and the loop does not run.
    newRows[static_cast<std::size_t>(s)] =
        std::max(0, ds->tableViewNumberOfRowsInSection(*this, s));
  }
  for (const auto& ip : u.insertRows) {
    if (ip.section < 0 || ip.section >= newSections || ip.row < 0 ||
        ip.row >= newRows[static_cast<std::size_t>(ip.section)]) {
      fail("attempt to insert row " + str(ip.row) + " into section " + str(ip.section) +
           ", but there are only " +
           str(ip.section >= 0 && ip.section < newSections
                   ? newRows[static_cast<std::size_t>(ip.section)]
                   : 0) +
           " rows in that section after the update");
    }
  }
  for (int s = 0; s < newSections; ++s) {
    int o = newToOld[static_cast<std::size_t>(s)];
    // Inserted and reloaded sections are read afresh, so their row counts need no accounting.
    if (o < 0 || contains(u.reloadSections, o)) continue;
    // Insertions are matched by the new section index and deletions by the old one, as the same
    // section can have two different numbers.
    int ins = static_cast<int>(std::count_if(u.insertRows.begin(), u.insertRows.end(),
                                             [s](const IndexPath& ip) { return ip.section == s; }));
    int del = static_cast<int>(std::count_if(u.deleteRows.begin(), u.deleteRows.end(),
                                             [o](const IndexPath& ip) { return ip.section == o; }));
    int now = newRows[static_cast<std::size_t>(s)];
    // Five rows with two deleted and one inserted must now be four. Reloaded rows do not change
    // the count.
    if (now != oldRows(o) + ins - del) {
      fail("invalid number of rows in section " + str(s) +
           ". The number of rows contained in an "
           "existing section after the update (" +
           str(now) +
           ") must be equal to the number of "
           "rows contained in that section before the update (" +
           str(oldRows(o)) +
           "), plus or "
           "minus the number of rows inserted or deleted from that section (" +
           str(ins) + " inserted, " + str(del) + " deleted).");
    }
  }

  // Where a row that stays ends up.
  auto moved = [&](const IndexPath& ip) -> std::optional<IndexPath> {
    int s = oldToNew[static_cast<std::size_t>(ip.section)];
    // No place is given to a row that was deleted or reloaded, or whose section was; its cell is
    // recycled and a new one made if the row is still there.
    if (s < 0 || contains(u.reloadSections, ip.section) || contains(u.deleteRows, ip) ||
        contains(u.reloadRows, ip)) {
      return std::nullopt;
    }
    // Deleted rows above it in the same section move the row up.
    int row = ip.row - static_cast<int>(std::count_if(
                           u.deleteRows.begin(), u.deleteRows.end(), [&](const IndexPath& d) {
                             return d.section == ip.section && d.row < ip.row;
                           }));
    // Works only because insertRows is sorted, as each insertion at or above the row shifts the
    // position the next is compared with. Old row 3 with row 1 deleted starts at 2; insertions at
    // 0 and 3 move it to 3 and then to 4.
    for (const auto& ins : u.insertRows) {
      if (ins.section == s && ins.row <= row) ++row;
    }
    return IndexPath{s, row};
  };

  // Cells of surviving rows go over to their new paths without asking the data source, so they
  // keep their contents.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : cells) {
    if (auto to = moved(ip))
      kept[*to] = cell;
    else
      recycle(cell);
  }
  visible_ = std::move(kept);
  // The selection follows its row to the new place and is lost when that row was deleted or
  // reloaded.
  if (selected_) selected_ = moved(*selected_);
  confirming_.reset();

  loadSections();
  computeGeometry();
  Point clamped = clampedOffset(contentOffset());
  if (clamped != contentOffset()) setContentOffset(clamped);
  // Moves the kept cells to their new frames and makes cells for the rows that came into view.
  updateVisibleCells();
}

// --- scrolling and selection

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
  ensureLoaded();
  if (!validRow(indexPath)) {
    throw std::out_of_range("attempt to scroll to invalid index path " + toString(indexPath));
  }
  Rect row = rowRect(indexPath);
  EdgeInsets inset = contentInset();
  // The insets cover part of the bounds, so a row has to fit into the height between them.
  double visible = bounds().height() - inset.top - inset.bottom;
  Point offset = contentOffset();
  double top = offset.y + inset.top;  // first visible content line
  switch (position) {
    case TableViewScrollPosition::Top:
      // A row at 500 under a top inset of 64 gives an offset of 436, which puts it right below the
      // inset.
      offset.y = row.minY() - inset.top;
      break;
    case TableViewScrollPosition::Middle:
      offset.y = row.midY() - visible / 2 - inset.top;
      break;
    case TableViewScrollPosition::Bottom:
      offset.y = row.maxY() - visible - inset.top;
      break;
    case TableViewScrollPosition::None:
      // Moves no further than needed, and not at all for a row in full view. With top at 100 and
      // 400 visible, a row from 480 to 524 gives an offset of 124 less the top inset, which brings
      // its lower edge to the end.
      if (row.minY() < top)
        offset.y = row.minY() - inset.top;
      else if (row.maxY() > top + visible)
        offset.y = row.maxY() - visible - inset.top;
      break;
  }
  // Clamping means a row near the end may stop short of the requested position.
  setContentOffset(clampedOffset(offset), animated);
}

// A row off screen has no cell to update; makeCell applies selected_ when it scrolls in.
void TableView::setCellSelected(const IndexPath& ip, bool selected) {
  auto it = visible_.find(ip);
  if (it != visible_.end() && it->second->isSelected() != selected)
    it->second->setSelected(selected, false);
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                                     TableViewScrollPosition position) {
  ensureLoaded();
  // An invalid path leaves the current selection alone, whereas no path at all clears it. Neither
  // reports to the delegate, unlike tapRow.
  if (indexPath && !validRow(*indexPath)) return;
  if (selected_ && selected_ != indexPath) {
    auto old = *selected_;
    selected_.reset();
    setCellSelected(old, false);
  }
  if (!indexPath) return;
  selected_ = indexPath;
  setCellSelected(*indexPath, true);
  if (position != TableViewScrollPosition::None)
    scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool) {
  // An empty selection equals no path, so this also returns when nothing is selected.
  if (selected_ != indexPath) return;
  selected_.reset();
  setCellSelected(indexPath, false);
}

void TableView::setEditing(bool editing, bool animated) {
  // Dropped even when the mode stays the same, so a repeated call still puts a waiting delete
  // button away.
  confirming_.reset();
  if (editing_ == editing) return;
  editing_ = editing;
  auto ds = dataSource();
  auto d = delegate();
  // Walks a copy, because the data source and delegate calls inside may change visible_. Rows off
  // screen get their style from makeCell later.
  for (auto& [ip, cell] : std::map<IndexPath, std::shared_ptr<TableViewCell>>(visible_)) {
    TableViewCellEditingStyle style = TableViewCellEditingStyle::None;
    if (editing && ds && ds->tableViewCanEditRowAtIndexPath(*this, ip)) {
      style = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip)
                : TableViewCellEditingStyle::Delete;
    }
    cell->editingStyle_ = style;
    cell->setEditing(editing, animated);
  }
}

// --- a person's hand

bool TableView::tapRow(const IndexPath& indexPath) {
  ensureLoaded();
  if (!validRow(indexPath)) return false;
  // While a delete button waits, a tap on any row just puts it away and selects nothing.
  if (confirming_) {
    confirming_.reset();
    return false;
  }
  if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return false;
  auto keep = weak_from_this().lock();
  // Brings the row fully into view with the least movement, which also gives it a cell to
  // highlight.
  scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
  auto cell = cellForRowAtIndexPath(indexPath);
  if (cell) cell->setHighlighted(true, false);
  auto d = delegate();
  // The delegate may refuse with no path or send the selection to another row. The cell is
  // highlighted while it decides.
  std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, indexPath)
                                      : std::optional<IndexPath>(indexPath);
  if (cell) cell->setHighlighted(false, false);
  // Checked again, because the delegate may name a row that does not exist or have changed the
  // data while answering.
  if (!target || !validRow(*target)) return false;
  // The old row is deselected and reported before the new one is selected. Tapping the selected
  // row again skips this part but still reports a selection below.
  if (selected_ && *selected_ != *target) {
    auto old = *selected_;
    selected_.reset();
    setCellSelected(old, false);
    if (d) d->tableViewDidDeselectRowAtIndexPath(*this, old);
  }
  selected_ = target;
  setCellSelected(*target, true);
  if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
  return true;
}

bool TableView::canShowDeleteConfirmation(const IndexPath& ip) {
  auto ds = dataSource();
  if (!ds || !ds->tableViewCanEditRowAtIndexPath(*this, ip)) return false;
  auto d = delegate();
  // The row qualifies only with style Delete; a row with style Insert shows no such button.
  auto style =
      d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
  return style == TableViewCellEditingStyle::Delete;
}

std::optional<std::string> TableView::swipeToDelete(const IndexPath& indexPath) {
  ensureLoaded();
  if (!validRow(indexPath) || !canShowDeleteConfirmation(indexPath)) return std::nullopt;
  scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
  // One row at a time can wait for confirmation, so a swipe on another row replaces the first.
  confirming_ = indexPath;
  return deleteConfirmationTitle(indexPath);
}

std::string TableView::deleteConfirmationTitle(const IndexPath& ip) {
  auto d = delegate();
  auto title =
      d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : std::nullopt;
  return title.value_or("Delete");
}

bool TableView::confirmDelete(const IndexPath& indexPath) {
  // Confirms only the row last swiped; with nothing waiting the comparison fails as well.
  if (confirming_ != indexPath) return false;
  // Cleared before the data source runs, so the same confirmation cannot be carried out twice.
  confirming_.reset();
  auto keep = weak_from_this().lock();
  auto ds = dataSource();
  if (!ds) return false;
  // The table removes no row itself: the row goes when the data source changes its data and
  // reports the deletion or reloads.
  ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, TableViewCellEditingStyle::Delete,
                                                   indexPath);
  return true;
}

bool TableView::tapAccessoryButton(const IndexPath& indexPath) {
  ensureLoaded();
  if (!validRow(indexPath)) return false;
  scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
  auto cell = cellForRowAtIndexPath(indexPath);
  if (!cell) return false;
  // A custom accessory takes the tap itself, and the table's delegate is not told.
  if (auto accessory = cell->accessoryView()) return accessory->simulateTap();
  // Of the built-in marks only the detail button reacts; a chevron or checkmark answers false.
  if (cell->accessoryType() != TableViewCellAccessoryType::DetailDisclosureButton) return false;
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, indexPath);
  return true;
}

// --- reading

void TableView::withCell(const IndexPath& ip, const std::function<void(TableViewCell&)>& use) {
  if (auto it = visible_.find(ip); it != visible_.end()) {
    use(*it->second);
    return;
  }
  // An off-screen row gets a cell for the length of the call, without being added to the table or
  // to visible_.
  auto cell = makeCell(ip);
  // The data source may hand back a cell that is already on screen; resizing or recycling it would
  // spoil the row it stands for.
  bool onScreen = std::any_of(visible_.begin(), visible_.end(),
                              [&](const auto& entry) { return entry.second == cell; });
  if (!onScreen) {
    // Only width and height matter for laying out the texts, so the cell stays at the origin.
    cell->setFrame({0, 0, bounds().width(), rowRect(ip).height()});
    cell->layoutIfNeeded();
  }
  use(*cell);
  // Returned to the pool after each row, so a long table can be read with few cells if the source
  // dequeues them.
  if (!onScreen) recycle(cell);
}

std::vector<TableView::RowText> TableView::rowTexts() {
  ensureLoaded();
  auto keep = weak_from_this().lock();
  std::vector<RowText> rows;
  // The sizes are read anew on each turn, because making a cell runs data source code that may
  // reload the table.
  for (int i = 0; i < static_cast<int>(sections_.size()); ++i) {
    for (int r = 0; r < sections_[static_cast<std::size_t>(i)].rows; ++r) {
      IndexPath ip{i, r};
      // A row of no height is invisible to a person, so no cell is asked for.
      if (rowRect(ip).height() <= 0) continue;
      withCell(ip, [&](TableViewCell& cell) {
        if (shown(cell)) rows.push_back({ip, cell.visibleTexts()});
      });
    }
  }
  return rows;
}

void TableView::describeSectionView(Inspection& out, const char* label,
                                    const std::optional<std::string>& title,
                                    const std::shared_ptr<View>& view) const {
  // A view takes precedence, and a title given beside it is not printed.
  if (view) {
    out.line(label);
    out.indent();
    out.view(*view);
    out.outdent();
  } else {
    out.line(std::string(label) + (title ? " " + Inspection::quote(*title) : ""));
  }
}

void TableView::describe(Inspection& out) const {
  // Reading every row asks the data source for cells, as scrolling would.
  auto& self = const_cast<TableView&>(*this);
  self.ensureLoaded();
  auto keep = self.weak_from_this().lock();
  std::string head = style_ == TableViewStyle::Grouped ? "table grouped" : "table";
  if (editing_) head += " (editing)";
  out.line(head);
  out.indent();
  if (tableHeaderView_) out.view(*tableHeaderView_);
  bool many = sections_.size() > 1;
  for (int i = 0; i < static_cast<int>(sections_.size()); ++i) {
    // Copied: reading rows may run screen code that reloads the table.
    Section s = sections_[static_cast<std::size_t>(i)];
    // A single section without title or view gets no line of its own, and its rows stand directly
    // under the table.
    bool headed = many || s.headerTitle || s.headerView;
    if (headed) {
      describeSectionView(out, "section", s.headerTitle, s.headerView);
      out.indent();
    }
    // The row count comes from the copy while validRow looks at the current data, so the loop ends
    // early if the table shrank meanwhile.
    for (int r = 0; r < s.rows && self.validRow({i, r}); ++r) {
      IndexPath ip{i, r};
      if (self.rowRect(ip).height() <= 0) continue;
      self.withCell(ip, [&](TableViewCell& cell) {
        if (!shown(cell)) return;
        std::string line = rowLine("row", cell.visibleTexts(), cell);
        if (selected_ == ip) line += " (selected)";
        if (editing_) {
          if (cell.editingStyle() == TableViewCellEditingStyle::Delete)
            line += " ⊖";
          else if (cell.editingStyle() == TableViewCellEditingStyle::Insert)
            line += " ⊕";
        }
        // The waiting delete button is printed with the title a person would see on it, as
        // swipeToDelete returns it.
        if (confirming_ == ip) line += " [" + self.deleteConfirmationTitle(ip) + "]";
        out.line(line);
        // Gathered inside the callback, as the pointers must not outlive the use of the cell,
        // which may be recycled right after.
        std::vector<const View*> controls;
        collectStateControls(*cell.contentView_, controls);
        if (cell.accessoryView_) collectStateControls(*cell.accessoryView_, controls);
        out.indent();
        for (const View* c : controls) out.view(*c);
        out.outdent();
      });
    }
    if (s.footerTitle || s.footerView)
      describeSectionView(out, "footer", s.footerTitle, s.footerView);
    // Comes after the footer, so a footer is indented like the rows of its section.
    if (headed) out.outdent();
  }
  if (tableFooterView_) out.view(*tableFooterView_);
  out.outdent();
}

}  // namespace ui
