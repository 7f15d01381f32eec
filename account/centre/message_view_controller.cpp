/*
 * Shows a list of messages and keeps it in step with the message store. The segment control picks
 * the kind to ask for, and one request method serves appearance, segment change and the refresh
 * button alike. Its callback replaces listArray and redraws the table, which reads rows straight
 * from that array. Opening or deleting a row changes the store through the shared ModelMessage
 * object, using the same item pointers the list holds.
 */
#include "account/centre/message_view_controller.h"

#include "account/centre/notice_cell.h"
#include "account/centre/public_notice_view_controller.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_message.h"

// viewDidLoad and the request use both outlets without a null check, so the interface file must
// supply them under these names.
MessageViewController::MessageViewController() : OrinViewController("MessageViewController") {
  declareOutlet("listView", listView);
  declareOutlet("segmentBtn", segmentBtn);
  declareAction("changeAction:", &MessageViewController::changeAction);
}

void MessageViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("消息中心");
  // The control is loaded inside the screen's own view, so it is taken out there before it becomes
  // the title view.
  segmentBtn->removeFromSuperview();
  navigationItem().setTitleView(segmentBtn);
  initBackTitle(*this, "back");
  // The screen holds its navigation item and so the button; a strong pointer in the button's
  // handler would close a cycle and keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "刷新", ui::BarButtonItemStyle::Bordered, "requestPublicNotice", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<MessageViewController>(weak.lock()))
          self->requestPublicNotice();
      }));
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  listView->setTableFooterView(footer);
}

void MessageViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  requestPublicNotice();
}

// Segment 1 passes true and the other segment passes false. The callback may run after the screen
// has gone, so it holds a weak pointer and does nothing once that has expired. Each run replaces
// the whole list, so a later answer needs no merging here.
void MessageViewController::requestPublicNotice() {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  ModelMessage::newMessage(
      segmentBtn->selectedSegmentIndex() == 1, [weak](const ModelMessage::Items& items) {
        auto self = std::static_pointer_cast<MessageViewController>(weak.lock());
        if (!self) return;
        self->listArray = items;
        self->listView->reloadData();
      });
}

void MessageViewController::changeAction(ui::Control&) { requestPublicNotice(); }

int MessageViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> MessageViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  // A row the shortened list no longer has (between a deletion and the
  // table's next drawing) is drawn empty.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size()))
    return std::make_shared<ui::TableViewCell>();
  // The cast gives null both when there is no cell to reuse and when the cell is of another type;
  // either way a new one is built from its layout.
  auto cell = std::dynamic_pointer_cast<NoticeCell>(
      tableView.dequeueReusableCellWithIdentifier(NoticeCell::kReuseIdentifier));
  if (!cell) cell = LayoutCell::fromLayout<NoticeCell>("NoticeCell");
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setElements(*listArray[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> MessageViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return 55;
}

void MessageViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                             const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  // This copy of the pointer keeps the item alive for the detail screen even if an answer replaces
  // listArray meanwhile.
  auto item = listArray[static_cast<std::size_t>(indexPath.row)];
  if (!item->read) item->read = true;
  // The read mark is set before saving so that the save can include it. The row is not redrawn
  // here; viewWillAppear asks for the list again on return.
  ModelMessage::shareModelMessage()->saveMsg();
  auto detail = std::make_shared<PublicNoticeViewController>();
  detail->setNoticeMessage(item);
  if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

ui::TableViewCellEditingStyle MessageViewController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return ui::TableViewCellEditingStyle::Delete;
}

std::optional<std::string>
MessageViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return "删除";
}

void MessageViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView&, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  // Holding the item here keeps it valid after the erase. The store is told first, then the same
  // row leaves listArray; doing only one would let the two disagree until the next request.
  auto item = listArray[static_cast<std::size_t>(indexPath.row)];
  ModelMessage::shareModelMessage()->deleteObject(item);
  listArray.erase(listArray.begin() + indexPath.row);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Until this runs the table may still count the old rows: with three items and one deleted, it
  // can ask for row 2 while only 0 and 1 exist, which the range checks above absorb.
  platform::RunLoop::main()->performAfter(kReloadAfterDeletion, [weak] {
    if (auto self = std::static_pointer_cast<MessageViewController>(weak.lock()))
      self->listView->reloadData();
  });
}
