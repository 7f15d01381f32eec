// The Bluetooth scan screen, shown in its own window when a Bluetooth
// reader adapter that is not connected asks for the search: it has the adapter search for readers of
// its type, lists each reader found once, connects the one the user picks,
// and tells the adapter when the user leaves. The search and its time are
// the adapter's (BTBaseManager): the screen shows what it reports, the
// readers found and a search that ended without one ("搜索超时"; the adapter
// then closes the window). Leaving, or a search that found nothing, ends
// the detection that opened the search: the chooser says it failed.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "readers/facade/bt_scan.h"

class NVActivityView;

class BTScanViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
 public:
  BTScanViewController();

  std::shared_ptr<ui::TableView> tableView_;

  // The adapter that asked for the search (not retained) and the reader
  // type to scan for (21, 23 or 24).
  void setDelegate(std::weak_ptr<BTScanViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  void setPosType(int posType) { posType_ = posType; }
  int posType() const { return posType_; }

  // The devices found, in order of arrival, each once.
  const BTDeviceList& listArray() const { return listArray_; }
  // The title view: a spinner while searching, then "请选择".
  const std::shared_ptr<NVActivityView>& titleView() const { return titleView_; }

  void viewDidLoad() override;

  // Empties the list and scans afresh.
  void refresh();
  // Back: the adapter hears posConnectCancel and closes the window; the
  // detection waiting for the search fails.
  void leftAction();
  // Passes a connection on to the adapter.
  void posDidConnect();

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  // Connects the picked device through the adapter of the type.
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

 private:
  // A batch of the running scan arrived (main thread).
  void devicesFound(const BTDeviceList& devices);
  // The search ended without a reader, as the adapter says (main thread).
  void searchEndedWithout(const std::string& message);

  std::weak_ptr<BTScanViewControllerDelegate> delegate_;
  int posType_ = 0;
  BTDeviceList listArray_;
  std::shared_ptr<NVActivityView> titleView_;
  // Tells batches of the running scan from those of an earlier one.
  unsigned scanGeneration_ = 0;
};
