/*
 * Drives TableView through taps, swipes, scrolling, reloads and batched updates, then checks
 * geometry, cell identity, texts and the printed form from inspectView. A single Rows object
 * usually serves as both data source and delegate: the table pulls counts, texts, heights and
 * cells from it, and Rows logs the selection, commit, accessory and drag calls it receives, so
 * tests can compare their order. Tests shape a table by setting the plain fields of Rows, then
 * announce later data changes through reloadData or the insert and delete calls. Counters of cells
 * made, reused and displayed show how cells travel between the screen and the reuse pool.
 */
#include "platform/ui/table_view.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/controls.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/support/orin_test.h"

namespace ui {

// gtest finds PrintTo through the namespace of its argument, and that lookup does not enter an
// unnamed namespace, so the function stands directly in ui. A failed comparison then prints a path
// such as [0, 1].
void PrintTo(const IndexPath& ip, std::ostream* os) { *os << toString(ip); }

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Cell : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  // The base call comes first so that the normal reset still happens; the counter merely records
  // the pass through the reuse pool.
  void prepareForReuse() override {
    TableViewCell::prepareForReuse();
    ++reused;
  }
  int reused = 0;
};

// A screen's table: rows of texts per section, cells reused by
// identifier, and a log of what the table asked and told.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  // The one source of truth for the table's shape: the outer size is the section count, each inner
  // size a row count. A test that changes it must tell the table, or the two disagree.
  std::vector<std::vector<std::string>> rows;
  // Either list may be shorter than rows. A section past the end counts as having no title, just
  // like a nullopt entry.
  std::vector<std::optional<std::string>> headers, footers;
  std::map<int, std::shared_ptr<View>> headerViews;
  // A row without an entry answers nullopt, which leaves the table at its default height of 44.
  std::map<IndexPath, double> heights;
  // Three outcomes: no entry accepts the tapped row, an entry with a path selects that row
  // instead, and an entry holding nullopt refuses the selection.
  std::map<IndexPath, std::optional<IndexPath>> redirects;
  std::optional<std::string> deleteTitle;
  TableViewCellStyle style = TableViewCellStyle::Default;
  // Runs last in the cell callback, so what it sets wins over the resets made there.
  std::function<void(Cell&, const IndexPath&)> configure;
  bool returnNoCell = false;

  std::vector<std::string> log;
  // Counts cells constructed, not cells handed out; a dequeued cell leaves it unchanged.
  int made = 0;
  int displayed = 0;

  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
  int tableViewNumberOfRowsInSection(TableView&, int s) override {
    // A section outside the data throws std::out_of_range here rather than reading past the
    // vector.
    return static_cast<int>(rows.at(static_cast<std::size_t>(s)).size());
  }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t,
                                                                const IndexPath& ip) override {
    if (returnNoCell) return nullptr;
    // The unchecked cast holds because this class puts nothing but Cell objects under the
    // identifier "Row". An empty pool gives null, which stays null through the cast.
    auto cell = std::static_pointer_cast<Cell>(t.dequeueReusableCellWithIdentifier("Row"));
    if (!cell) {
      cell = std::make_shared<Cell>(style, "Row");
      ++made;
    }
    cell->textLabel()->setText(text(ip));
    // A dequeued cell still carries what its last row set. configure often touches just some rows,
    // so without these two resets an accessory would turn up on the wrong row after scrolling.
    cell->setAccessoryType(TableViewCellAccessoryType::None);
    cell->setAccessoryView(nullptr);
    if (configure) configure(*cell, ip);
    return cell;
  }
  std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
    return s < static_cast<int>(headers.size()) ? headers[static_cast<std::size_t>(s)]
                                                : std::nullopt;
  }
  std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int s) override {
    return s < static_cast<int>(footers.size()) ? footers[static_cast<std::size_t>(s)]
                                                : std::nullopt;
  }
  void tableViewCommitEditingStyleForRowAtIndexPath(TableView& t, TableViewCellEditingStyle style,
                                                    const IndexPath& ip) override {
    log.push_back("commit " +
                  std::string(style == TableViewCellEditingStyle::Delete ? "delete " : "? ") +
                  toString(ip));
    // The data shrinks before the table is told, because the table checks the source's new count
    // against the announced change: 3 rows before, 1 deleted, 2 now. In the other order the counts
    // would not add up and the delete would throw.
    auto& section = rows.at(static_cast<std::size_t>(ip.section));
    section.erase(section.begin() + ip.row);
    t.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
  }

  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
    auto it = heights.find(ip);
    return it == heights.end() ? std::nullopt : std::optional<double>(it->second);
  }
  std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int s) override {
    auto it = headerViews.find(s);
    return it == headerViews.end() ? nullptr : it->second;
  }
  std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&,
                                                             const IndexPath& ip) override {
    log.push_back("willSelect " + toString(ip));
    auto it = redirects.find(ip);
    // The stored value is itself optional, so a nullopt entry passes through as a refusal and is
    // not mistaken for a missing entry.
    return it == redirects.end() ? std::optional<IndexPath>(ip) : it->second;
  }
  void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    log.push_back("didSelect " + toString(ip));
  }
  void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    log.push_back("didDeselect " + toString(ip));
  }
  std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
      TableView&, const IndexPath&) override {
    return deleteTitle;
  }
  void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&,
                                                 const IndexPath&) override {
    ++displayed;
  }
  void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& ip) override {
    log.push_back("accessory " + toString(ip));
  }
  void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("willBeginDragging"); }

  std::string text(const IndexPath& ip) const {
    return rows.at(static_cast<std::size_t>(ip.section)).at(static_cast<std::size_t>(ip.row));
  }
};

// Numbering starts at 0 to match row indices: numbered(3, "A") gives A0, A1, A2.
std::vector<std::string> numbered(int count, const std::string& prefix = "Row ") {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

class TableViewTest : public OrinTest {
 protected:
  // 320 x 440: ten rows of the default height fill it.
  std::shared_ptr<TableView> makeTable(TableViewStyle style = TableViewStyle::Plain,
                                       double height = 440) {
    // No cells are made here. The table makes them when something asks for them, as visibleCells
    // does, on reloadData, or on the turn after it joins a window.
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, height}, style);
    table->setDataSource(source);
    table->setDelegate(source);
    return table;
  }

  // Keeps the order of visibleCells, so comparing the result checks the order of the rows as well
  // as their texts.
  static std::vector<std::string> texts(TableView& table) {
    std::vector<std::string> out;
    for (auto& cell : table.visibleCells()) out.push_back(cell->textLabel()->text());
    return out;
  }

  // gtest builds a new fixture for each test, so logs and counters start from zero.
  std::shared_ptr<Rows> source = std::make_shared<Rows>();
};

TEST_F(TableViewTest, SelectingAndDeletingRowsAsAPersonDoes) {
  source->rows = {{"Alice", "Bob", "Carol"}};
  source->deleteTitle = "删除";
  auto table = makeTable();

  // The second tap fixes the callback order: the new row is asked about with willSelect before the
  // old row hears didDeselect, and didSelect comes last. The first tap has no old row, hence no
  // didDeselect.
  EXPECT_TRUE(table->tapRow({0, 1}));
  EXPECT_TRUE(table->tapRow({0, 2}));
  EXPECT_THAT(source->log, ElementsAre("willSelect [0, 1]", "didSelect [0, 1]", "willSelect [0, 2]",
                                       "didDeselect [0, 1]", "didSelect [0, 2]"));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());

  // A tap while the delete button shows only hides it.
  EXPECT_EQ(table->swipeToDelete({0, 0}), "删除");
  EXPECT_FALSE(table->tapRow({0, 1}));
  // The tap above took the button away, so there is nothing left to confirm and Alice stays in the
  // data.
  EXPECT_FALSE(table->confirmDelete({0, 0}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));

  // Drops the selection calls logged so far, so the check after the delete sees the commit and
  // nothing else.
  source->log.clear();
  EXPECT_EQ(table->swipeToDelete({0, 0}), "删除");
  EXPECT_EQ(inspectView(*table),
            "table\n"
            "  row \"Alice\" [删除]\n"
            "  row \"Bob\"\n"
            "  row \"Carol\" (selected)\n");
  // Confirming reaches the commit callback in Rows, which erases Alice and calls
  // deleteRowsAtIndexPaths from inside it. The table has to cope with being changed while it is
  // still handling the confirmation.
  EXPECT_TRUE(table->confirmDelete({0, 0}));
  EXPECT_THAT(source->log, ElementsAre("commit delete [0, 0]"));
  EXPECT_FALSE(table->confirmDelete({0, 0})) << "the button went away with the row";

  // The selection follows its row.
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_EQ(inspectView(*table),
            "table\n"
            "  row \"Bob\"\n"
            "  row \"Carol\" (selected)\n");
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);
}

TEST_F(TableViewTest, DeleteConfirmationUsesThePlatformTitleByDefaultAndObeysTheDataSource) {
  source->rows = {{"Alice"}};
  auto table = makeTable();
  // deleteTitle is unset, so the delegate answers nullopt and the table falls back to its own
  // title.
  EXPECT_EQ(table->swipeToDelete({0, 0}), "Delete");

  struct NotEditable : Rows {
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) override { return false; }
  };
  auto locked = std::make_shared<NotEditable>();
  locked->rows = {{"Alice"}};
  // Only the data source is swapped; source remains the delegate. The button shown above on the
  // same row must not survive, which the failing confirmDelete below proves.
  table->setDataSource(locked);
  EXPECT_EQ(table->swipeToDelete({0, 0}), std::nullopt);
  EXPECT_FALSE(table->confirmDelete({0, 0}));
  // As a data source, locked would log just the commit call, so an empty log means that no delete
  // reached it.
  EXPECT_TRUE(locked->log.empty());
}

TEST_F(TableViewTest, DelegateMayRedirectOrRefuseASelection) {
  source->rows = {numbered(4)};
  // Tapping row 0 asks about row 0 but selects row 3. tapRow still returns true, and didSelect
  // names row 3.
  source->redirects[{0, 0}] = IndexPath{0, 3};
  source->redirects[{0, 1}] = std::nullopt;
  auto table = makeTable();

  EXPECT_TRUE(table->tapRow({0, 0}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
  // A refusal leaves the earlier selection in place: row 3 stays selected and no didDeselect is
  // logged.
  EXPECT_FALSE(table->tapRow({0, 1}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
  EXPECT_THAT(source->log,
              ElementsAre("willSelect [0, 0]", "didSelect [0, 3]", "willSelect [0, 1]"));

  // Selection not allowed: the finger does nothing, the delegate hears nothing.
  source->log.clear();
  table->setAllowsSelection(false);
  EXPECT_FALSE(table->tapRow({0, 2}));
  table->setAllowsSelection(true);
  // Selection is allowed again, but editing blocks it separately until
  // allowsSelectionDuringEditing is set as well.
  table->setEditing(true);
  EXPECT_FALSE(table->tapRow({0, 2}));
  EXPECT_TRUE(source->log.empty());
  table->setAllowsSelectionDuringEditing(true);
  EXPECT_TRUE(table->tapRow({0, 2}));
}

TEST_F(TableViewTest, ProgrammaticSelectionTellsNoDelegate) {
  source->rows = {numbered(30)};
  auto table = makeTable();
  // 30 rows are 1320 high and the table shows 440, so 880 is the furthest offset. Row 20 starts at
  // exactly 880 and is the last row that can stand at the top.
  table->selectRowAtIndexPath(IndexPath{0, 20}, false, TableViewScrollPosition::Top);
  EXPECT_EQ(table->contentOffset().y, 20 * 44);
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 20})->isSelected());
  table->deselectRowAtIndexPath({0, 20}, false);
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 20})->isSelected());
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  // Neither selecting nor deselecting from code may log a willSelect, didSelect or didDeselect;
  // those calls belong to taps.
  EXPECT_TRUE(source->log.empty());
}

TEST_F(TableViewTest, CellTapSelectsItsRowAndDetailButtonTellsTheDelegate) {
  source->rows = {{"Alice", "Bob"}};
  source->configure = [](Cell& cell, const IndexPath& ip) {
    if (ip.row == 1) cell.setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
  };
  auto table = makeTable();
  // A tap on the cell itself takes the same path as tapRow, as the willSelect and didSelect
  // entries below show.
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->simulateTap());
  // configure gave row 0 no detail button, so this tap fails and leaves nothing in the log.
  EXPECT_FALSE(table->tapAccessoryButton({0, 0}));
  EXPECT_TRUE(table->tapAccessoryButton({0, 1}));
  EXPECT_THAT(source->log,
              ElementsAre("willSelect [0, 1]", "didSelect [0, 1]", "accessory [0, 1]"));

  // A cell outside any table has no row to select, so its tap reports false.
  auto loose = std::make_shared<TableViewCell>();
  EXPECT_FALSE(loose->simulateTap());
}

TEST_F(TableViewTest, ScrolledAwayCellsAreReusedByIdentifier) {
  source->rows = {numbered(50)};
  auto table = makeTable();
  auto first = table->visibleCells();
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(source->made, 10);

  // A drag with negative y moves the content up and so raises the offset: -880 leads to offset
  // 880. Rows 0-9 and 20-29 do not overlap, so every visible cell has to pass through the pool.
  table->simulateDrag({0, -20 * 44}, false);
  EXPECT_EQ(table->contentOffset().y, 20 * 44);
  EXPECT_THAT(source->log, ElementsAre("willBeginDragging"));  // the delegate also hears scrolling

  EXPECT_EQ(source->made, 10) << "rows 20-29 took the cells rows 0-9 left";
  EXPECT_EQ(texts(*table).front(), "Row 20");
  EXPECT_EQ(texts(*table).back(), "Row 29");
  // Compares cells by address, so finding them again proves that the same objects came back, not
  // equal ones. The cells in first also stay alive through these pointers.
  std::set<std::shared_ptr<TableViewCell>> before(first.begin(), first.end());
  for (auto& cell : table->visibleCells()) {
    EXPECT_EQ(before.count(cell), 1u);
    EXPECT_EQ(std::static_pointer_cast<Cell>(cell)->reused, 1);
    EXPECT_EQ(cell->superview(), table);
  }
  // A row scrolled out of view yields null instead of having a cell made for the question.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Other"), nullptr);
  // Ten cells displayed at first and ten after the drag; reused cells are announced again.
  EXPECT_EQ(source->displayed, 20);
}

TEST_F(TableViewTest, ReloadDataClearsSelectionAndKeepsTheOffsetInsideTheContent) {
  source->rows = {numbered(50)};
  auto table = makeTable();
  // 50 rows are 2200 high, so 1000 is a valid offset, and row 25, which starts at 1100, is in
  // view. The 5 rows after the reload are 220 high, less than the table's 440, which leaves 0 as
  // the sole valid offset.
  table->setContentOffset({0, 1000});
  table->tapRow({0, 25});
  source->rows = {numbered(5)};
  table->reloadData();

  EXPECT_EQ(table->contentOffset().y, 0);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_EQ(texts(*table), numbered(5));
  EXPECT_EQ(table->contentSize(), (Size{320, 5 * 44}));
}

// One scroll case: the offset is set to from, the table is asked to bring row to position, and the
// offset must then equal to.
struct Placement {
  IndexPath row;
  TableViewScrollPosition position;
  double from;
  double to;
};

TEST_F(TableViewTest, GeometryComesFromHeightsAndVisibleRowsFromTheOffset) {
  // Plain: headers only where there is a title. Row [0, 1] is 60 high.
  source->rows = {numbered(3, "A"), numbered(10, "B")};
  source->headers = {"First", "Second"};
  source->heights[{0, 1}] = 60;
  auto table = makeTable(TableViewStyle::Plain, 200);
  table->reloadData();

  // A: header 0-22, rows 22-66, 66-126, 126-170; B: header 170-192, rows from 192.
  EXPECT_EQ(table->contentSize(), (Size{320, 192 + 440}));
  // y is the header plus one default row: 22 + 44 = 66. For row [1, 2] below it is 192 + 2 * 44 =
  // 280.
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), (Rect{0, 66, 320, 60}));
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}), (Rect{0, 280, 320, 44}));
  // Section 1 ends at row 9. A row past the end gives an empty rectangle, not an exception.
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 10}), Rect{});
  // The view covers 0-200, and row [1, 0] spans 192-236. Showing 8 of its 44 is enough to count as
  // visible.
  EXPECT_THAT(table->indexPathsForVisibleRows(),
              ElementsAre(IndexPath{0, 0}, IndexPath{0, 1}, IndexPath{0, 2}, IndexPath{1, 0}));

  table->setContentOffset({0, 100});  // 100-300
  EXPECT_THAT(table->indexPathsForVisibleRows(),
              ElementsAre(IndexPath{0, 1}, IndexPath{0, 2}, IndexPath{1, 0}, IndexPath{1, 1},
                          IndexPath{1, 2}));
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
  // Cell frames are in content coordinates, so they equal rectForRowAtIndexPath and do not shift
  // with the offset.
  EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->frame(), (Rect{0, 280, 320, 44}));

  // Row [1, 2] spans 280-324 and the view is 200 high. Middle puts the row's centre, 302, at half
  // the view: 302 - 100 = 202. The content is 632 high, so offsets are held between 0 and 432.
  const Placement placements[] = {
      {{1, 2}, TableViewScrollPosition::Top, 0, 280},
      {{1, 2}, TableViewScrollPosition::Middle, 0, 302 - 100},
      {{1, 2}, TableViewScrollPosition::Bottom, 0, 324 - 200},
      {{1, 2}, TableViewScrollPosition::None, 0, 324 - 200},  // below: to the bottom
      {{1, 2}, TableViewScrollPosition::None, 300, 280},      // above: to the top
      {{1, 2}, TableViewScrollPosition::None, 150, 150},      // in sight: stays
      {{1, 9}, TableViewScrollPosition::Top, 0, 632 - 200},   // no further than the end
      {{0, 0}, TableViewScrollPosition::Bottom, 300, 0},      // no further than the start
  };
  for (const auto& p : placements) {
    SCOPED_TRACE(toString(p.row) + " from " + std::to_string(p.from));
    table->setContentOffset({0, p.from});
    table->scrollToRowAtIndexPath(p.row, p.position, false);
    EXPECT_EQ(table->contentOffset().y, p.to);
    // An unanimated scroll lays out at once, so the target's cell is there without running the
    // event loop.
    EXPECT_NE(table->cellForRowAtIndexPath(p.row), nullptr);
  }
  // Section 2 does not exist. Scrolling to it throws, while asking for the rectangle of a missing
  // row merely gave an empty one.
  EXPECT_THROW(table->scrollToRowAtIndexPath({2, 0}, TableViewScrollPosition::Top, false),
               std::out_of_range);
}

TEST_F(TableViewTest, GroupedTableLeavesHeaderAndFooterSpaceAndAHeaderView) {
  // No titles are set, yet a grouped table keeps 22 for each section header, where a plain one
  // gives space just to titled sections.
  source->rows = {{"a"}, {"b"}};
  auto header = std::make_shared<View>(Rect{0, 0, 320, 100});
  auto table = makeTable(TableViewStyle::Grouped);
  table->setTableHeaderView(header);
  table->setSectionFooterHeight(10);
  // Header view 100; each section: header 22, one row, footer 10.
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 122);
  // Continues from the first row's top: 122 + 44 row + 10 footer + 22 header = 198.
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).y(), 122 + 44 + 10 + 22);
  EXPECT_EQ(table->contentSize().height, 100 + 2 * (22 + 44 + 10));
  EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 100}));
}

TEST_F(TableViewTest, DescribePrintsGroupedSectionsWithHeadersFootersAndMarks) {
  // Value1 supplies the detail label that configure writes to below.
  source->style = TableViewCellStyle::Value1;
  source->rows = {{"余额", "自动登录"}, {"关于", "帮助"}};
  source->headers = {"账户", std::nullopt};
  source->footers = {"说明文字", std::nullopt};
  auto more = std::make_shared<Label>(Rect{0, 0, 320, 30});
  more->setText("更多");
  source->headerViews[1] = more;
  auto remember = std::make_shared<Switch>();
  remember->setOn(true);
  source->configure = [&](Cell& cell, const IndexPath& ip) {
    // Rows resets the main text and the accessories but not the detail text, so configure must
    // write an empty string for other rows. Without it a reused cell could carry the balance over
    // to another row.
    cell.detailTextLabel()->setText(ip == IndexPath{0, 0} ? "¥12.00" : "");
    if (ip == IndexPath{0, 0})
      cell.setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    if (ip == IndexPath{0, 1}) cell.setAccessoryView(remember);
    if (ip == IndexPath{1, 0}) cell.setAccessoryType(TableViewCellAccessoryType::Checkmark);
    if (ip == IndexPath{1, 1})
      cell.setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
  };
  // Only the first rows are on screen; the rest are read all the same.
  auto table = makeTable(TableViewStyle::Grouped, 100);
  auto banner = std::make_shared<Label>(Rect{0, 0, 320, 40});
  banner->setText("Header");
  table->setTableHeaderView(banner);
  // The banner takes 40 and the section header 22, so the first row spans 62-106 and already
  // passes the table's height of 100. The other three rows are off screen when inspectView reads
  // them.
  ASSERT_EQ(table->visibleCells().size(), 1u);

  // Takes the switch's line from the inspector itself, so this test fixes where the line appears
  // and how far it is indented, not how a switch is printed.
  std::string switchLine = inspectView(*remember);
  // A section without a title prints a bare "section" line. Its header view is printed as a child,
  // and a missing footer prints nothing.
  EXPECT_EQ(inspectView(*table),
            "table grouped\n"
            "  label \"Header\"\n"
            "  section \"账户\"\n"
            "    row \"余额\" \"¥12.00\" >\n"
            "    row \"自动登录\"\n"
            "      " +
                switchLine +
                "    footer \"说明文字\"\n"
                "  section\n"
                "    label \"更多\"\n"
                "    row \"关于\" ✓\n"
                "    row \"帮助\" (i)\n");
}

TEST_F(TableViewTest, ReadingEveryRowLeavesTheVisibleCellsAsTheyWere) {
  source->rows = {numbered(30)};
  auto table = makeTable(TableViewStyle::Plain, 220);
  // 220 / 44 gives five rows. These pointers are kept to show later that reading did not swap a
  // cell.
  auto before = table->visibleCells();
  ASSERT_EQ(before.size(), 5u);

  // Reads rows that have no cell on screen by asking the source for one, so it goes through the
  // same cell callback as scrolling does.
  auto rows = table->rowTexts();
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[29].indexPath, (IndexPath{0, 29}));
  EXPECT_THAT(rows[29].texts, ElementsAre("Row 29"));
  std::string described = inspectView(*table);
  EXPECT_THAT(described, HasSubstr("  row \"Row 0\"\n"));
  EXPECT_THAT(described, HasSubstr("  row \"Row 29\"\n"));

  EXPECT_EQ(table->visibleCells(), before);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i]->textLabel()->text(), "Row " + std::to_string(i));
    EXPECT_EQ(before[i]->superview(), table);
  }
  EXPECT_EQ(source->made, 6) << "one cell did the reading, passing through the reuse pool";
  EXPECT_EQ(source->displayed, 5) << "cells made for reading are not displayed";

  // Rows 10-14 share nothing with rows 0-4. The five cells leaving the screen and the spare
  // reading cell cover the need, so the count stays at 6.
  table->setContentOffset({0, 10 * 44});
  EXPECT_EQ(source->made, 6);
  EXPECT_EQ(texts(*table),
            std::vector<std::string>({"Row 10", "Row 11", "Row 12", "Row 13", "Row 14"}));
}

TEST_F(TableViewTest, EditingShowsDeleteControlsAndRowsOfNoHeightStayOutOfSight) {
  source->rows = {{"Alice", "Hidden", "Carol"}};
  // A height of 0 hides the row from the visible cells, from inspectView and from rowTexts, though
  // it still counts in the data.
  source->heights[{0, 1}] = 0;
  auto table = makeTable();
  table->setEditing(true);
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isEditing());
  // Rows names no editing style, so Delete is what a row gets by default.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->editingStyle(),
            TableViewCellEditingStyle::Delete);
  EXPECT_EQ(table->swipeToDelete({0, 2}), "Delete");  // the row's delete control
  EXPECT_EQ(inspectView(*table),
            "table (editing)\n"
            "  row \"Alice\" ⊖\n"
            "  row \"Carol\" ⊖ [Delete]\n");
  auto rows = table->rowTexts();
  ASSERT_EQ(rows.size(), 2u);
  // Skipping the hidden row does not renumber the others: the second entry is still row 2.
  EXPECT_EQ(rows[1].indexPath, (IndexPath{0, 2}));

  table->setEditing(false);
  // Leaving editing also takes back the delete button that was open on row 2.
  EXPECT_EQ(table->deleteConfirmationRow(), std::nullopt);
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isEditing());
}

TEST_F(TableViewTest, CellTextsComeInReadingOrder) {
  source->style = TableViewCellStyle::Subtitle;
  source->rows = {{"Title"}};
  source->configure = [](Cell& cell, const IndexPath&) {
    cell.detailTextLabel()->setText("Sub");
    // Returns the label so that the caller can change it further, as is done to hide "Secret".
    auto label = [&](const std::string& text, Rect frame, View& parent) {
      auto l = std::make_shared<Label>(frame);
      l->setText(text);
      parent.addSubview(l);
      return l;
    };
    auto& content = *cell.contentView();
    // Right is added before Left, but both stand at y 5 and 15 comes before 200, so Left is read
    // first. Reading order follows position, not the order of addSubview.
    label("Right", {200, 5, 80, 20}, content);
    label("Left", {15, 5, 80, 20}, content);
    // Has the same frame as Left, so being hidden is the sole reason it is missing from the
    // result.
    label("Secret", {15, 5, 80, 20}, content)->setHidden(true);
    auto go = std::make_shared<Button>(Rect{15, 30, 60, 20});
    go->setTitle("Go");
    content.addSubview(go);
    auto field = std::make_shared<TextField>(Rect{100, 30, 60, 20});
    field->setText("42");
    content.addSubview(field);
    auto password = std::make_shared<TextField>(Rect{170, 30, 60, 20});
    password->setText("pw1");
    password->setSecureTextEntry(true);  // shown masked, as on the phone
    content.addSubview(password);
    // The box starts at y 50, below the fields at y 30, so its nested label is read after them
    // although its own y is 0.
    auto box = std::make_shared<View>(Rect{0, 50, 320, 20});
    label("Nested", {15, 0, 80, 20}, *box);
    content.addSubview(box);
    // The accessory view is read last, after the content view, even though its frame starts at 0,
    // 0.
    auto amount = std::make_shared<Label>(Rect{0, 0, 60, 20});
    amount->setText("¥3.00");
    cell.setAccessoryView(amount);
  };
  auto table = makeTable();
  auto cell = table->cellForRowAtIndexPath({0, 0});
  EXPECT_THAT(cell->visibleTexts(),
              ElementsAre("Title", "Sub", "Left", "Right", "Go", "42", "•••", "Nested", "¥3.00"));
  EXPECT_EQ(cell->visibleText(), "Title Sub Left Right Go 42 ••• Nested ¥3.00");
  EXPECT_EQ(cell->textLabel()->superview(), cell->contentView());
  EXPECT_EQ(cell->contentView()->superview(), cell);
  EXPECT_EQ(cell->tableView(), table);
}

TEST_F(TableViewTest, BatchedUpdatesKeepTheCellsOfRowsThatStay) {
  source->rows = {{"A", "B", "C", "D"}};
  auto table = makeTable();
  auto old = table->visibleCells();

  // Between beginUpdates and endUpdates changes are just collected. Deletes use the row numbers
  // from before the batch and inserts those from after it: [0, 1] is B in the old list, [0, 2] is
  // X in the new one.
  table->beginUpdates();
  source->rows = {{"A", "C", "X", "D"}};
  table->deleteRowsAtIndexPaths({{0, 1}});
  table->insertRowsAtIndexPaths({{0, 2}});
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), old[1]) << "nothing changes before endUpdates";
  table->endUpdates();

  EXPECT_EQ(texts(*table), std::vector<std::string>({"A", "C", "X", "D"}));
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), old[0]);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), old[2]);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), old[1]) << "B's cell came back for X";
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 3}), old[3]);
  // X took the cell that B gave up, so no fifth cell was needed.
  EXPECT_EQ(source->made, 4);

  // The old section moves to index 1 and keeps its cells, so D is found at [1, 3] in the cell it
  // had before.
  source->rows = {{"Z"}, {"A", "C", "X", "D"}};
  // Outside a batch the change is checked and applied at once, so the data has to be changed
  // first.
  table->insertSections({0});
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->cellForRowAtIndexPath({1, 3}), old[3]);
  source->rows.erase(source->rows.begin() + 1);
  table->deleteSections({1});
  EXPECT_EQ(texts(*table), std::vector<std::string>({"Z"}));
}

// One mismatch: change edits the data, tell announces something to the table, and message is a
// part of the expected error text.
struct BadUpdate {
  const char* name;
  std::function<void(Rows&)> change;
  std::function<void(TableView&)> tell;
  const char* message;
};

TEST_F(TableViewTest, UpdatesThatDisagreeWithTheDataSourceThrowAndChangeNothing) {
  const BadUpdate cases[] = {
      {"row deleted from the table only", [](Rows&) {},
       [](TableView& t) {
         t.deleteRowsAtIndexPaths({{0, 1}});
       },
       "invalid number of rows in section 0. The number of rows contained in an existing section "
       "after the update (3) must be equal to the number of rows contained in that section before "
       "the update (3), plus or minus the number of rows inserted or deleted from that section "
       "(0 inserted, 1 deleted)."},
      {"row inserted in the data only", [](Rows& r) { r.rows[0].push_back("D"); },
       [](TableView& t) {
         // A reload adds and removes nothing, so the section must still hold 3 rows, but the data
         // now has 4.
         t.reloadRowsAtIndexPaths({{0, 0}});
       },
       "invalid number of rows in section 0"},
      {"section inserted in the table only", [](Rows&) {},
       [](TableView& t) { t.insertSections({1}); }, "invalid number of sections"},
      {"deleted row that never was", [](Rows& r) { r.rows[0].pop_back(); },
       [](TableView& t) {
         // The counts agree, 3 - 1 = 2, so what fails is row 7 itself, which was not there before
         // the update.
         t.deleteRowsAtIndexPaths({{0, 7}});
       },
       "which does not exist before the update"},
      {"inserted row past the end", [](Rows& r) { r.rows[0].push_back("D"); },
       [](TableView& t) {
         // The counts agree here too, 3 + 1 = 4, but the last row after the update is 3, so row 9
         // cannot be inserted.
         t.insertRowsAtIndexPaths({{0, 9}});
       },
       "attempt to insert row 9 into section 0"},
      {"batch that does not add up", [](Rows& r) { r.rows[0].push_back("D"); },
       [](TableView& t) {
         t.beginUpdates();
         t.insertRowsAtIndexPaths({{0, 3}});
         t.deleteRowsAtIndexPaths({{0, 0}});
         // The batch is checked as a whole here: 3 + 1 - 1 = 3, while the data holds 4.
         t.endUpdates();
       },
       "(1 inserted, 1 deleted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must happen before makeTable, which hands source to the table. A new object also keeps one
    // case's edits out of the next.
    source = std::make_shared<Rows>();
    source->rows = {{"A", "B", "C"}};
    auto table = makeTable();
    // Loads the table while the data still holds three rows, so c.change creates a real
    // disagreement. It also keeps the cells for the identity check below.
    auto cells = table->visibleCells();
    c.change(*source);
    try {
      c.tell(*table);
      // Records a failure without throwing, so the checks after the catch still run.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    // The table answers from its own state from before the failed update, even where the source
    // now holds 2 or 4 rows.
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->visibleCells(), cells);
    EXPECT_EQ(texts(*table), std::vector<std::string>({"A", "B", "C"}));
  }
}

TEST_F(TableViewTest, DataSourceGivingNoCellIsAClearError) {
  source->rows = {{"A"}};
  source->returnNoCell = true;
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 440});
  table->setDataSource(source);
  // A null cell is reported as a logic_error from the reload that asked for it, before anything
  // uses the pointer.
  EXPECT_THROW(table->reloadData(), std::logic_error);
}

TEST_F(TableViewTest, LoadsOnTheTurnAfterJoiningAWindow) {
  source->rows = {numbered(3)};
  auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
  auto table = makeTable();
  window->addSubview(table);
  EXPECT_TRUE(table->subviews().empty()) << "no layout yet";
  EXPECT_EQ(source->made, 0);

  // Joining the window merely schedules the layout; running the loop carries it out and makes the
  // three cells.
  env.runUntilIdle();
  EXPECT_EQ(source->made, 3);
  ASSERT_EQ(table->subviews().size(), 3u);
  EXPECT_EQ(table->subviews()[0]->visibleText(), "Row 0");
}

}  // namespace
}  // namespace ui
