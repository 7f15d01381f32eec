// The table view: sections of rows from a data source, heights and
// selection from a delegate, cells with their styles and reuse, updates
// checked against the data source, editing and deletion, and the taps and
// swipes a person makes on rows.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"

namespace ui {

class ImageView;
class Label;
class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  // The platform's indexPathForRow:inSection:.
  static IndexPath forRow(int row, int section) { return {section, row}; }
  auto operator<=>(const IndexPath&) const = default;
};

// "[section, row]".
std::string toString(const IndexPath& indexPath);

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType {
  None,
  DisclosureIndicator,
  DetailDisclosureButton,
  Checkmark
};
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                         std::string reuseIdentifier = {});

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }

  // Custom content goes into the content view.
  const std::shared_ptr<View>& contentView();
  // The style's labels and image view, made on first use. The default
  // style has no detail label (null).
  const std::shared_ptr<Label>& textLabel();
  std::shared_ptr<Label> detailTextLabel();
  const std::shared_ptr<ImageView>& imageView();

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType t) { accessoryType_ = t; }
  // Shown instead of the accessory type when set.
  const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  // The editing control the table shows for the row (from its delegate).
  TableViewCellEditingStyle editingStyle() const { return editingStyle_; }

  // Called before the table hands the cell out again from its reuse pool.
  // Overrides call the parent's version.
  virtual void prepareForReuse();

  // What a person reads on the row: the text label, the detail label, then
  // the texts of the labels, buttons and fields inside the content view
  // and the accessory view, in reading order. Hidden views and empty texts
  // are left out.
  std::vector<std::string> visibleTexts() const;

  // The table showing the cell, if any.
  std::shared_ptr<TableView> tableView() const { return table_.lock(); }

  void layoutSubviews() override;
  std::string kind() const override { return "cell"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  std::string visibleText() const override;
  // Selects the cell's row in its table, as a finger does.
  bool simulateTap() override;

 private:
  friend class TableView;
  void applyHighlight();
  // Puts the parts into the view tree (not possible while constructing).
  void attachParts();

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
  std::weak_ptr<TableView> table_;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

// The two counts and the cell are required; the rest is optional.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
  virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                        const IndexPath&) = 0;
  virtual int numberOfSectionsInTableView(TableView&) { return 1; }
  // No value: the section has no title.
  virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int) {
    return std::nullopt;
  }
  virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int) {
    return std::nullopt;
  }
  virtual bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
  // A person confirmed deleting (or inserting) the row.
  virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView&, TableViewCellEditingStyle,
                                                            const IndexPath&) {}
  virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView&) { return {}; }
  virtual bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
  virtual void tableViewMoveRowAtIndexPathToIndexPath(TableView&, const IndexPath& /*from*/,
                                                      const IndexPath& /*to*/) {}
};

// Every method is optional; a height with no value means the table's own.
// The table's delegate is also its scroll view delegate.
class TableViewDelegate : public virtual ScrollViewDelegate {
 public:
  virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) {
    return std::nullopt;
  }
  virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, int) {
    return std::nullopt;
  }
  virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) { return nullptr; }
  virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int) { return nullptr; }
  // The row to select instead (the same one by default), or no value to
  // refuse the selection.
  virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&,
                                                                     const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&,
                                                                           const IndexPath&) {
    return TableViewCellEditingStyle::Delete;
  }
  // No value: "Delete".
  virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
      TableView&, const IndexPath&) {
    return std::nullopt;
  }
  virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&,
                                                         const IndexPath&) {}
  virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
 public:
  explicit TableView(TableViewStyle style = TableViewStyle::Plain);
  explicit TableView(Rect frame, TableViewStyle style = TableViewStyle::Plain);

  TableViewStyle style() const { return style_; }

  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> d);
  // The table's delegate is its scroll view delegate seen as a table
  // delegate (null when the scroll view delegate is not one).
  std::shared_ptr<TableViewDelegate> delegate() const;
  void setDelegate(std::weak_ptr<TableViewDelegate> d);

  // Sizes used when the delegate gives none. Headers and footers of a
  // plain table take space only when their section has a title or view;
  // a grouped table always leaves them.
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  double sectionHeaderHeight() const { return headerHeight_; }
  void setSectionHeaderHeight(double h);
  double sectionFooterHeight() const { return footerHeight_; }
  void setSectionFooterHeight(double h);
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
  const Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& c) { separatorColor_ = c; }

  // Shown above the first section and below the last.
  const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);

  // Asks the data source and delegate afresh; visible cells go back to the
  // reuse pool and the selection is cleared.
  void reloadData();
  void reloadSections(const std::vector<int>& sections,
                      TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
  // Changes the data source already made. Deleted rows and sections are
  // given as they were before the change, inserted ones as they are
  // after. The counts the data source then answers must match the table's
  // former counts plus insertions less deletions: a mismatch, or an index
  // outside the table, throws std::logic_error and leaves the table as it
  // was. Between beginUpdates and endUpdates the changes are checked and
  // applied together at the outermost endUpdates.
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
  void insertSections(const std::vector<int>& sections,
                      TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
  void deleteSections(const std::vector<int>& sections,
                      TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
  void beginUpdates();
  void endUpdates();

  int numberOfSections();
  int numberOfRowsInSection(int section);
  // In content coordinates; empty for a row the table does not have.
  Rect rectForRowAtIndexPath(const IndexPath& indexPath);

  // Cells of the rows whose frames meet the bounds, in row order.
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  // The visible row's cell; null for a row out of sight.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
  // A cell from the reuse pool (cells that left the visible area), made
  // ready by prepareForReuse; null when the pool has none.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

  // Throws std::out_of_range for a row the table does not have. Position
  // None scrolls the least that shows the row.
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                              bool animated);

  // Selection made by code: the delegate is not told. Position None does
  // not scroll.
  void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                            TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool b) { allowsSelection_ = b; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool b) { allowsSelectionDuringEditing_ = b; }

  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);

  // --- What a person does ---
  // A finger tap on the row (scrolled into sight first): the delegate may
  // redirect or refuse the selection (willSelect), the former selection is
  // deselected (didDeselect) and the row selected (didSelect). Nothing
  // happens when selection is not allowed, or while a delete confirmation
  // is showing (the tap only hides it). Answers whether a row got selected.
  bool tapRow(const IndexPath& indexPath);
  // A swipe across the row (or, while editing, a tap on its delete
  // control): shows the delete confirmation when the row can be edited
  // with the delete style and answers its title (the delegate's, or
  // "Delete"); no value when no confirmation shows.
  std::optional<std::string> swipeToDelete(const IndexPath& indexPath);
  // A tap on the showing delete confirmation: the data source commits the
  // deletion. Answers false when no confirmation shows for the row.
  bool confirmDelete(const IndexPath& indexPath);
  // A tap on the row's detail disclosure button (the delegate hears it) or
  // on its accessory view.
  bool tapAccessoryButton(const IndexPath& indexPath);
  // The row whose delete confirmation is showing.
  std::optional<IndexPath> deleteConfirmationRow() const { return confirming_; }

  struct RowText {
    IndexPath indexPath;
    std::vector<std::string> texts;  // as TableViewCell::visibleTexts
  };
  // Every row of every section, with what it shows (a person could scroll
  // to any of them); rows of no height and hidden cells are left out.
  // Rows out of sight get cells from the data source for the reading;
  // those go to the reuse pool afterwards and the visible cells are left
  // as they were.
  std::vector<RowText> rowTexts();
  // The header and footer views of the sections, in section order (a
  // person can scroll to any of them and touch what they hold).
  std::vector<std::shared_ptr<View>> sectionViews();

  void layoutSubviews() override;
  void didMoveToWindow() override;
  std::string kind() const override { return "table"; }
  // The table header; each section (its title or header view) with the
  // rows rowTexts() reads: their texts, accessory marks (">" disclosure,
  // "✓" checkmark, "(i)" detail button), selection, editing controls
  // ("⊖", "⊕"), the delete confirmation ("[Delete]") and, below a row,
  // its switches and other controls; the section footers; the table footer.
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 protected:
  void contentOffsetDidChange() override;
  void didChangeFrame(Rect old) override;

 private:
  struct Section {
    int rows = 0;
    double top = 0;  // of the header
    double header = 0;
    double footer = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    std::optional<std::string> headerTitle, footerTitle;
    std::shared_ptr<View> headerView, footerView;
  };
  struct Updates {
    std::vector<IndexPath> insertRows, deleteRows, reloadRows;
    std::vector<int> insertSections, deleteSections, reloadSections;
  };

  void scheduleLoad();
  void ensureLoaded();
  void loadSections();
  void loadSection(Section& section, int index);
  void computeGeometry();
  void updateVisibleCells();
  void relayout();
  bool validRow(const IndexPath& ip) const;
  Rect rowRect(const IndexPath& ip) const;  // of a valid row
  std::shared_ptr<TableViewCell> makeCell(const IndexPath& ip);
  void recycle(const std::shared_ptr<TableViewCell>& cell);
  void queueUpdate(const std::function<void(Updates&)>& add);
  void applyUpdates(Updates updates);
  void removeSectionViews();
  void setCellSelected(const IndexPath& ip, bool selected);
  bool canShowDeleteConfirmation(const IndexPath& ip);
  std::string deleteConfirmationTitle(const IndexPath& ip);
  // Runs `use` with the row's cell: the visible one, or one made for the
  // reading and put back into the reuse pool afterwards.
  void withCell(const IndexPath& ip, const std::function<void(TableViewCell&)>& use);
  void describeSectionView(Inspection& out, const char* label,
                           const std::optional<std::string>& title,
                           const std::shared_ptr<View>& view) const;

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  double rowHeight_ = 44;
  double headerHeight_ = 22;
  double footerHeight_ = 22;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor_ = Color::rgb255(200, 199, 204);
  std::shared_ptr<View> tableHeaderView_, tableFooterView_;

  bool loaded_ = false;
  bool loadScheduled_ = false;
  bool laying_ = false;
  bool reloadWhileLaying_ = false;
  std::vector<Section> sections_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
  int updateDepth_ = 0;
  Updates pending_;

  std::optional<IndexPath> selected_;
  bool allowsSelection_ = true;
  bool allowsSelectionDuringEditing_ = false;
  bool editing_ = false;
  std::optional<IndexPath> confirming_;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace ui
