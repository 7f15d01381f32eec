// The payee cards of a transfer "收款账户列表": the transfer payee cards the
// payment server keeps for the user (kind "02"), removed with the delete
// control (a removal the server does not make comes back with the
// reason), tapped to transfer to, or a new one added. The transfer kind
// (`viewType` 1 remittance, else super-fast) goes on to those screens.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/menu_item.h"
#include "services/credit_cards/credit_card_rows.h"

namespace ui {
class Control;
class ScrollView;
}  // namespace ui

class TransferCardTableViewController : public CreditCardRowsViewController, public MenuItemReceiver {
 public:
  static constexpr double kRowHeight = 70;

  TransferCardTableViewController();

  std::int64_t viewType = 0;
  std::shared_ptr<ui::TableView> tblView;
  std::shared_ptr<ui::Button> addNewCardBtn;
  std::shared_ptr<ui::ScrollView> buttomScrollView;
  std::shared_ptr<ui::ScrollView> scrollView;

  const std::vector<ModelBankCard>& tableData() const { return cards(); }

  // The item's viewType.
  void setMenuItem(const platform::Value& item) override;
  void setViewType(std::int64_t type) { viewType = type; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void sendRequest() { requestCards(); }
  void refresh() { requestCards(); }
  // Starts or ends the table's editing; the right button reads "完成" or "编辑".
  void editCardClick(ui::Control& sender);
  void editCardClick();
  // Pushes the entry of a new payee card.
  void showInfo() override;

  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  // Opens the transfer to the row's card.
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

 protected:
  BankCardBindType cardKind() const override { return BankCardBindType::TransferPayee; }
  std::shared_ptr<ui::TableView> cardTable() const override { return tblView; }
  double rowHeight() const override { return kRowHeight; }
  void otherAnswer(const platform::Value& answer) override;
  // The list is read again, so that it shows the server's cards.
  void cardRemoved() override { requestCards(); }

 private:
  void setRightButton(const std::string& title);
};
