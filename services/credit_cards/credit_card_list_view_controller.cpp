/*
 * Shows bank cards in CreditCardCell rows, while loading, removal and selection stay with
 * CreditCardRowsViewController. The table gets its data source and delegate before the list is
 * requested, and the base class reloads it through cardTable() when the answer arrives.
 */
#include "services/credit_cards/credit_card_list_view_controller.h"

#include "platform/foundation/value.h"
#include "platform/ui/scroll_view.h"
#include "services/credit_cards/credit_card_cell.h"

CreditCardListViewController::CreditCardListViewController()
    : CreditCardRowsViewController("CreditCardListViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("scrollView", scrollView);
}

void CreditCardListViewController::viewDidLoad() {
  setTitle(kTitle);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  auto self = std::static_pointer_cast<CreditCardListViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  queryBankList();
  initHelp("credit_refund");
}

void CreditCardListViewController::viewDidUnload() {
  CreditCardRowsViewController::viewDidUnload();
  tableView.reset();
  scrollView.reset();
}

void CreditCardListViewController::otherAnswer(const platform::Value& answer) {
  showErrorMsg(platform::stringOf(answer, "respDesc"));
}

std::shared_ptr<ui::TableViewCell> CreditCardListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // An empty reuse queue and a cell of another type both give null here, and a new cell is then
  // made from the layout.
  auto cell = std::dynamic_pointer_cast<CreditCardCell>(table.dequeueReusableCellWithIdentifier("Cell"));
  if (!cell) cell = LayoutCell::fromLayout<CreditCardCell>("CreditCardCell");
  // A row beyond the current cards still has to return a cell, so it is returned without being
  // filled.
  if (indexPath.row < static_cast<int>(cards().size()))
    cell->setcardInfo(cards()[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}
