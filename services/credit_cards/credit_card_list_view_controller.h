// The credit-card list with the help button (help key "credit_refund"): a
// removed card makes it ask for the list again, other answers show their
// reason.
#pragma once

#include <memory>
#include <vector>

#include "services/credit_cards/credit_card_rows.h"

namespace ui {
class ScrollView;
}

class CreditCardListViewController : public CreditCardRowsViewController {
 public:
  static constexpr double kRowHeight = 70;

  CreditCardListViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::ScrollView> scrollView;

  const std::vector<ModelBankCard>& creditCardArray() const { return cards(); }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void queryBankList() { requestCards(); }

  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;

 protected:
  std::shared_ptr<ui::TableView> cardTable() const override { return tableView; }
  double rowHeight() const override { return kRowHeight; }
  void otherAnswer(const platform::Value& answer) override;
  void cardRemoved() override { queryBankList(); }
};
