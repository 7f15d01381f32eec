/*
 * Shows bank cards in JXCardCell rows, with a navigation bar button that switches the table in and
 * out of editing. Requests, removals and taps are handled by CreditCardRowsViewController. A
 * confirmed removal does not fetch the list again here, as the row has already left the table.
 */
#include "services/credit_cards/credit_card_table_view_controller.h"

#include "app/screens/zrhelp_view.h"
#include "app/widgets/utils.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"
#include "services/credit_cards/jx_card_cell.h"

CreditCardTableViewController::CreditCardTableViewController()
    : CreditCardRowsViewController("CreditCardTableViewController") {
  declareOutlet("tblView", tblView);
  declareOutlet("addNewCardBtn", addNewCardBtn);
  declareOutlet("buttomScrollView", buttomScrollView);
}

void CreditCardTableViewController::viewDidLoad() {
  setTitle(kTitle);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The first title fits a table that is not yet editing.
  setEditButton("编辑");
  tblView->setBackgroundColor(ui::Color::clear());
  auto self = std::static_pointer_cast<CreditCardTableViewController>(shared_from_this());
  tblView->setDataSource(self);
  tblView->setDelegate(self);
  tblView->setTableFooterView(ZRHELPView::create({10, 20, 300, 20}, "CreditCardPayment.PaymentInfo", true));
  sendRequest();
}

void CreditCardTableViewController::viewDidAppear(bool animated) {
  CreditCardRowsViewController::viewDidAppear(animated);
  // After a return from the repayment screen the tapped row can still be selected, so it is
  // released before the rows are read again. The reload uses the cards already held and sends no
  // request.
  if (auto selected = tblView->indexPathForSelectedRow()) tblView->deselectRowAtIndexPath(*selected, animated);
  tblView->reloadData();
}

void CreditCardTableViewController::viewDidUnload() {
  CreditCardRowsViewController::viewDidUnload();
  tblView.reset();
  addNewCardBtn.reset();
  buttomScrollView.reset();
}

// Puts a new bar item in place of the old one at each change of title; its handler holds the
// controller weakly, because the controller owns the item.
void CreditCardTableViewController::setEditButton(const std::string& title) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle(title, this, "editCardClick:", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<CreditCardTableViewController>(weak.lock())) self->editCardClick();
      }));
}

void CreditCardTableViewController::editCardClick() {
  // The table itself is the only record of the editing state, so the new state is the opposite of
  // what it reports, and the title follows from it.
  const bool editing = !tblView->isEditing();
  tblView->setEditing(editing, true);
  setEditButton(editing ? "完成" : "编辑");
}

std::shared_ptr<ui::TableViewCell> CreditCardTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<JXCardCell>(table.dequeueReusableCellWithIdentifier("Cell"));
  if (!cell) cell = LayoutCell::fromLayout<JXCardCell>("JXCardCell");
  // A row past the end of the cards gets an unfilled cell.
  if (indexPath.row < static_cast<int>(cards().size()))
    cell->setcardInfo(cards()[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}
