/*
 * Runs a reader search for one screen and turns its reports into table rows. Each refresh takes a
 * new scanGeneration_ and gives the manager callbacks bound to it; a report reaches devicesFound
 * or searchEndedWithout only on the main thread and only while that number is current. The rows
 * and the pick both go by listArray_, and leaving moves the counter on. The reader type has to be
 * set before the view loads, since viewDidLoad starts the search with it.
 */
#include "checkout/bt_scan_view_controller.h"

#include <functional>
#include <string>
#include <utility>

#include "app/widgets/nv_activity_view.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "readers/facade/pos_bt_manager.h"

namespace {

constexpr const char* kScanCellId = "cellId_";

// The picture of the readers of a type, or none.
const char* pictureForType(int type) {
  switch (type) {
    case 21:
      return "POS_R360";
    case 23:
      return "POS_ZF200M";
    case 24:
      return "pos_DFB";
    default:
      return nullptr;
  }
}

}  // namespace

BTScanViewController::BTScanViewController() : ui::ViewController("BTScanViewController") {
  declareOutlet("tableView_", tableView_);
}

void BTScanViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The controller must already be owned by a shared_ptr here, or shared_from_this throws. The
  // button's action holds it weakly, so that the controller's own navigation item does not keep it
  // alive.
  std::weak_ptr<BTScanViewController> weak =
      std::static_pointer_cast<BTScanViewController>(shared_from_this());
  navigationItem().setLeftBarButtonItem(
      NVBarButtonItem::withImage(ui::Image::named("back"), ui::BarButtonItemStyle::Plain,
                                 "leftAction", [weak](ui::BarButtonItem&) {
                                   if (auto self = weak.lock()) self->leftAction();
                                 }));
  // Made before refresh() runs below, which starts the spinner only if there is a title view.
  titleView_ = NVActivityView::create();
  navigationItem().setTitleView(titleView_);

  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView_->setTableFooterView(footer);

  refresh();
}

void BTScanViewController::refresh() {
  listArray_.clear();
  if (tableView_) tableView_->reloadData();
  if (titleView_) {
    titleView_->actView()->startAnimating();
    titleView_->textLabel()->setText("搜索中...");
  }
  // If scan 1 is running, a second refresh makes this 2, and a late batch of scan 1 no longer
  // matches.
  const unsigned generation = ++scanGeneration_;
  std::weak_ptr<BTScanViewController> weak =
      std::static_pointer_cast<BTScanViewController>(shared_from_this());
  // What the search reports may come on the adapter's thread; the screen
  // is only touched on the main one.
  auto onMain = [weak, generation](std::function<void(BTScanViewController&)> step) {
    // Both checks run when the step is delivered, not when the report arrives, so a refresh or a
    // leave in between still drops it.
    auto deliver = [weak, generation, step = std::move(step)] {
      auto self = weak.lock();
      if (self && self->scanGeneration_ == generation) step(*self);
    };
    if (platform::RunLoop::isMainThread()) {
      deliver();
    } else {
      platform::performOnMain(std::move(deliver));
    }
  };
  POSBTManager::sharedPOSBLManager()->scanBtDevice(
      posType_,
      [onMain](const BTDeviceList& devices) {
        // The list is copied into the step, which may run after the adapter's reference has ended.
        onMain([devices](BTScanViewController& self) { self.devicesFound(devices); });
      },
      [onMain](const std::string& message) {
        onMain([message](BTScanViewController& self) { self.searchEndedWithout(message); });
      });
}

void BTScanViewController::devicesFound(const BTDeviceList& devices) {
  appendNewDevices(listArray_, devices);
  if (tableView_) tableView_->reloadData();
  if (titleView_) {
    titleView_->actView()->stopAnimating();
    titleView_->textLabel()->setText("请选择");
  }
}

void BTScanViewController::searchEndedWithout(const std::string& message) {
  if (titleView_) {
    titleView_->actView()->stopAnimating();
    titleView_->textLabel()->setText(message);
  }
}

void BTScanViewController::leftAction() {
  ++scanGeneration_;
  // The delegate may close the window and with it the last owner of this screen.
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->posConnectCancel();
  // The detection that opened the search waits no more.
  POSBTManager::sharedPOSBLManager()->searchEnded();
}

void BTScanViewController::posDidConnect() {
  if (auto delegate = delegate_.lock()) delegate->posDidConnect();
}

int BTScanViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray_.size());
}

std::shared_ptr<ui::TableViewCell> BTScanViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kScanCellId);
  if (!cell)
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kScanCellId);
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray_.size())) return cell;
  const auto& device = listArray_[indexPath.row];
  cell->textLabel()->setText(device ? device->name() : std::string());
  const char* picture = pictureForType(posType_);
  // Set even without a picture, which clears the one a reused cell may still show.
  cell->imageView()->setImage(picture ? ui::Image::named(picture) : nullptr);
  return cell;
}

void BTScanViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                            const ui::IndexPath& indexPath) {
  // Connecting may close the search window, and this screen with it.
  auto keep = shared_from_this();
  // The table is used again after connecting, to deselect the row.
  auto keepTable = table.shared_from_this();
  if (indexPath.row >= 0 && indexPath.row < static_cast<int>(listArray_.size())) {
    // A copy of the entry: a refresh while connecting would empty listArray_.
    auto device = listArray_[indexPath.row];
    POSBTManager::connectBT_Peripheral(posType_, device);
  }
  table.deselectRowAtIndexPath(indexPath, true);
}
