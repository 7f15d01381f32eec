// The reader chooser: lists the supported reader models (the "POSLIST" of
// the "DeviceType" resource: a Bluetooth section, then audio sections) and
// detects the picked type through the reader facade. A detection ends one
// way, through its completion: found closes the chooser; not found (a
// Bluetooth search left or timed out included) says so and keeps it open;
// no link (no plug in the jack, Bluetooth off) leaves the manager's alert.
// The picked row spins until its detection ended; a row picked meanwhile
// takes its place, and the earlier detection's end says nothing. The
// phone's own work while it detects is held by the reader manager.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/value_fwd.h"
#include "readers/facade/reader_blocks.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class SelectPOSViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  SelectPOSViewController();
  ~SelectPOSViewController() override;

  std::shared_ptr<ui::TableView> tableView;

  // The sections of the list, each an array of rows {deviceName,
  // deviceImage, deviceTag}.
  const platform::Value& listArray() const { return *listArray_; }
  // The type detected from this screen; 0 until a detection succeeds and
  // again whenever a row is picked.
  int devieType() const { return devieType_; }

  void viewDidLoad() override;

  // Back: the chooser's navigation controller goes, animated.
  void leftAction();

  int numberOfSectionsInTableView(ui::TableView&) override;
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  // Detects the row's reader type; the row spins while the detection runs.
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

 private:
  const platform::Value* row(const ui::IndexPath& indexPath) const;
  static int tagOf(const platform::Value& row);
  // The detection numbered `detection` ended (main thread).
  void detectionEnded(unsigned detection, DetectOutcome outcome, int type);

  std::unique_ptr<platform::Value> listArray_;
  int devieType_ = 0;
  // The row whose detection runs: it shows a spinner.
  std::optional<ui::IndexPath> detecting_;
  // Numbers the detections started here: only the latest one's end counts.
  unsigned detection_ = 0;
};
