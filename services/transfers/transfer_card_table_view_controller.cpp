/*
 * Lists the stored payee cards and leads from there to a transfer, or to the form for a new card.
 * The base class requests the cards and keeps them behind cards(); this class supplies the card
 * kind, the table and row height, the cell contents and what a tap does. viewType has to be set
 * before the view loads, since it picks the help topic, and it is handed to whichever screen is
 * pushed next.
 */
#include "services/transfers/transfer_card_table_view_controller.h"

#include "app/widgets/utils.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "services/credit_cards/credit_card_cell.h"
#include "services/transfers/transfer_card_add_view_controller.h"
#include "services/transfers/transfer_view_controller.h"

TransferCardTableViewController::TransferCardTableViewController()
    : CreditCardRowsViewController("TransferCardTableViewController") {
  declareOutlet("tblView", tblView);
  declareOutlet("addNewCardBtn", addNewCardBtn);
  declareOutlet("buttomScrollView", buttomScrollView);
  declareOutlet("scrollView", scrollView);
  // editCardClick has two overloads, so the cast is needed to pick the one that takes the control.
  declareAction("editCardClick:", static_cast<void (TransferCardTableViewController::*)(ui::Control&)>(
                                      &TransferCardTableViewController::editCardClick));
}

void TransferCardTableViewController::setMenuItem(const platform::Value& item) {
  // The value is read as text and converted; 1 means a remittance, and any other number is treated
  // as a super-fast transfer.
  viewType = platform::text::longLongValue(platform::stringOf(item, "viewType"));
}

void TransferCardTableViewController::viewDidLoad() {
  setTitle("收款账户列表");
  OrinViewController::viewDidLoad();
  initHelp(viewType == TransferViewController::kRemittance ? "transfer" : "superTransfer");
  initBackTitle(*this, "back");
  tblView->setBackgroundColor(ui::Color::clear());
  // The table gets its data source and delegate before the request goes out, so it is ready when
  // the cards arrive.
  auto self = std::static_pointer_cast<TransferCardTableViewController>(shared_from_this());
  tblView->setDataSource(self);
  tblView->setDelegate(self);
  sendRequest();
}

void TransferCardTableViewController::viewDidUnload() {
  // The base class runs first, while cardTable() still returns the table; after the resets below
  // it returns null.
  CreditCardRowsViewController::viewDidUnload();
  tblView.reset();
  addNewCardBtn.reset();
  buttomScrollView.reset();
  scrollView.reset();
}

void TransferCardTableViewController::otherAnswer(const platform::Value& answer) {
  showErrorMsg(platform::stringOf(answer, "respDesc"));
}

// Builds a new bar button for each title instead of renaming the old one. Its handler holds the
// screen weakly, because the screen holds the button through its navigation item.
void TransferCardTableViewController::setRightButton(const std::string& title) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle(title, this, "editCardClick:", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TransferCardTableViewController>(weak.lock())) self->editCardClick();
      }));
}

void TransferCardTableViewController::editCardClick(ui::Control&) { editCardClick(); }

void TransferCardTableViewController::editCardClick() {
  // The table's own state is the only record of the mode. The title names what the next tap does:
  // a table not being edited starts editing and the button reads "完成", and the tap after that
  // turns it back to "编辑".
  const bool editing = !tblView->isEditing();
  tblView->setEditing(editing, true);
  setRightButton(editing ? "完成" : "编辑");
}

void TransferCardTableViewController::showInfo() {
  auto entry = std::make_shared<TransferCardAddViewController>();
  entry->setViewType(viewType);
  if (auto nav = navigationController()) nav->pushViewController(entry, true);
}

std::shared_ptr<ui::TableViewCell> TransferCardTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<CreditCardCell>(table.dequeueReusableCellWithIdentifier("CreditCardCell"));
  if (!cell) cell = LayoutCell::fromLayout<CreditCardCell>("CreditCardCell");
  // A row past the end of the list still gets a cell, only without new contents, because the
  // method has to return one.
  if (indexPath.row < static_cast<int>(cards().size())) {
    const ModelBankCard& card = cards()[static_cast<std::size_t>(indexPath.row)];
    // This comes before the bank name is written, so that the name set below is the one that
    // stays.
    cell->setcardInfo(card);
    // A payee card is no credit card: the row names its bank.
    if (cell->bankNameLbl) cell->bankNameLbl->setText(card.cardBankName().empty() ? "银行卡" : card.cardBankName());
  }
  return cell;
}

void TransferCardTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& indexPath) {
  // A tap can refer to a row the list no longer has, so both ends are checked before indexing.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(cards().size())) return;
  auto transfer = std::make_shared<TransferViewController>();
  // The transfer keeps its own copy of the card, so reloading this list later does not change it.
  transfer->setTheBankCard(cards()[static_cast<std::size_t>(indexPath.row)]);
  transfer->setViewType(viewType);
  if (auto nav = navigationController()) nav->pushViewController(transfer, true);
  table.deselectRowAtIndexPath(indexPath, true);
}
