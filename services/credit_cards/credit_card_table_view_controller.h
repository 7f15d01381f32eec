// The credit-card list with the edit button "编辑" and the hint panel of
// help text "CreditCardPayment.PaymentInfo" under the rows.
#pragma once

#include <memory>
#include <vector>

#include "services/credit_cards/credit_card_rows.h"

namespace ui {
class ScrollView;
}

class CreditCardTableViewController : public CreditCardRowsViewController {
 public:
  static constexpr double kRowHeight = 50;

  CreditCardTableViewController();

  std::shared_ptr<ui::TableView> tblView;
  std::shared_ptr<ui::Button> addNewCardBtn;
  std::shared_ptr<ui::ScrollView> buttomScrollView;

  const std::vector<ModelBankCard>& tableData() const { return cards(); }

  void viewDidLoad() override;
  // Leaves no row selected and reads the rows again.
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  void sendRequest() { requestCards(); }
  void refresh() { requestCards(); }
  // Starts or ends the table's editing; the button reads "完成" or "编辑".
  void editCardClick();

  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;

 protected:
  std::shared_ptr<ui::TableView> cardTable() const override { return tblView; }
  double rowHeight() const override { return kRowHeight; }

 private:
  void setEditButton(const std::string& title);
};
