// What the two credit-card lists (and the transfer payee list) share: the
// user's bank cards of one kind bound at the payment server as rows, asked
// for when the list loads; a tap opens the repayment for the card, the add
// control the entry of a new card (the payee list opens transfer screens).
// A row removed with the delete control fades out at once while the
// server removes the card; when the server does not (a refusal, an answer
// that cannot be read, a failed transfer) the card comes back to its place
// and the reason is shown.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"
#include "server/models/model_bank_card.h"
#include "services/credit_cards/bank_card_list_client.h"

namespace ui {
class Control;
}

class CreditCardRowsViewController : public OrinViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "信用卡列表";
  static constexpr int kCardsAsked = 10;

  explicit CreditCardRowsViewController(std::string nibName);

  // The rows, in the order of the last list answer.
  const std::vector<ModelBankCard>& cards() const { return cards_; }

  // Asks the server for the cards (nothing when the switch is off).
  void requestCards();
  // Pushes the entry of a new card.
  void addNewCardClick(ui::Control& sender);
  void showInfo() override;

  // The list's answer: an accepted one replaces the rows, a refused one
  // shows its reason and keeps them; otherAnswer hears any other action.
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // ---- The table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
  ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                       const ui::IndexPath&) override;
  std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath&) override;
  // The delete control: the switch of the removal, the request, and the
  // row out at once.
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;
  // Opens the repayment of the row's card.
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;

 protected:
  // The kind of the cards listed.
  virtual BankCardBindType cardKind() const { return BankCardBindType::CreditCard; }
  virtual std::shared_ptr<ui::TableView> cardTable() const = 0;
  virtual double rowHeight() const = 0;
  // An answer of another action than the list's.
  virtual void otherAnswer(const platform::Value& /*answer*/) {}
  // The server removed the card.
  virtual void cardRemoved() {}

 private:
  // The outcome of the removal of `card`, which was row `row`.
  void removalAnswered(const ModelBankCard& card, int row, bool removed, const std::string& reason);

  std::vector<ModelBankCard> cards_;
  // The indexes of cards being removed: a list answer meanwhile leaves them out.
  std::multiset<std::string> removing_;
};
