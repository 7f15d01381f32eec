/*
 * Keeps a list of bank cards in step with the server while removals are still under way.
 * requestCards() sends the query, and requestFinished() replaces the rows with an accepted list,
 * less the cards noted in removing_. A delete sends its request first and then takes the row out
 * of cards_ and the table; removalAnswered() later informs the subclass or puts the card back.
 * Subclasses supply the table and the row height, and may react to a finished removal or to an
 * answer of another action.
 */
#include "services/credit_cards/credit_card_rows.h"

#include <algorithm>
#include <stdexcept>

#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "services/credit_cards/bank_card_list_client.h"
#include "services/credit_cards/credit_card_add_view_controller.h"
#include "services/credit_cards/creditcard_payment_view_controller.h"

CreditCardRowsViewController::CreditCardRowsViewController(std::string nibName)
    : OrinViewController(std::move(nibName)) {
  declareAction("addNewCardClick:", &CreditCardRowsViewController::addNewCardClick);
}

void CreditCardRowsViewController::requestCards() {
  BankCardListClient::requestCards(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()),
                                   cardKind(), kCardsAsked);
}

void CreditCardRowsViewController::addNewCardClick(ui::Control&) { showInfo(); }

void CreditCardRowsViewController::showInfo() {
  if (auto nav = navigationController()) nav->pushViewController(std::make_shared<CreditCardAddViewController>(), true);
}

void CreditCardRowsViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  // An answer that cannot be parsed leaves the rows as they are.
  if (!answer) {
    showErrorMsg(BankCardListClient::kUnreadable);
    return;
  }
  if (platform::stringOf(*answer, "application") != BankCardListClient::kListAction) {
    otherAnswer(*answer);
    return;
  }
  auto listed = BankCardListClient::cardsOfAnswer(*answer);
  if (!listed) {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  // The server may have made this list before it carried out a removal. Without the filter a row
  // already faded out would reappear.
  std::erase_if(*listed, [this](const ModelBankCard& card) { return removing_.count(card.cardIdx()) != 0; });
  // The rows are replaced before the reload, because the table reads its count and cells from
  // cards_.
  cards_ = std::move(*listed);
  if (auto table = cardTable()) table->reloadData();
}

int CreditCardRowsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(cards_.size());
}

std::optional<double> CreditCardRowsViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath&) {
  return rowHeight();
}

ui::TableViewCellEditingStyle CreditCardRowsViewController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return ui::TableViewCellEditingStyle::Delete;
}

std::optional<std::string> CreditCardRowsViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return std::string("删除");
}

void CreditCardRowsViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView& table, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(cards_.size())) return;
  // A copy, because the erase below shifts the vector and the answer handler needs the card later,
  // perhaps to insert it again.
  const ModelBankCard card = cards_[static_cast<std::size_t>(indexPath.row)];
  const int row = indexPath.row;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  bool sent = BankCardListClient::requestUnbind(
      std::static_pointer_cast<OrinViewController>(shared_from_this()), card.cardIdx(),
      [weak, card, row](bool removed, const std::string& reason) {
        if (auto self = std::static_pointer_cast<CreditCardRowsViewController>(weak.lock()))
          self->removalAnswered(card, row, removed, reason);
      });
  // With no request under way no answer would settle the removal, so the row stays and removing_
  // gets no entry.
  if (!sent) return;
  removing_.insert(card.cardIdx());
  // cards_ has to shrink before the table deletes its row, so that the row count it asks for
  // already fits.
  cards_.erase(cards_.begin() + row);
  table.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
}

void CreditCardRowsViewController::removalAnswered(const ModelBankCard& card, int row, bool removed,
                                                   const std::string& reason) {
  // Erases a single entry: erasing by key would also drop equal entries of other removals still
  // waiting. It comes before cardRemoved(), which may request the list, since an entry left behind
  // would hide that index from later answers.
  if (auto it = removing_.find(card.cardIdx()); it != removing_.end()) removing_.erase(it);
  if (removed) {
    cardRemoved();
    return;
  }
  showErrorMsg(reason);
  // A card whose index is already among the rows is not inserted a second time; the reason has
  // been shown by then either way.
  const bool shown = std::any_of(cards_.begin(), cards_.end(),
                                 [&](const ModelBankCard& c) { return c.cardIdx() == card.cardIdx(); });
  if (shown) return;
  // The list may have become shorter meanwhile: a card taken from row 4 goes to position 2, the
  // end, when only two rows are left.
  const int at = std::min(row, static_cast<int>(cards_.size()));
  cards_.insert(cards_.begin() + at, card);
  // A subclass gives null here once its view is unloaded; the card is back in cards_ all the same
  // and shows when a table next loads.
  auto table = cardTable();
  if (!table) return;
  try {
    table->insertRowsAtIndexPaths({ui::IndexPath::forRow(at, 0)});
  } catch (const std::logic_error&) {
    // The table had not shown the rows as they were: it reads them afresh.
    table->reloadData();
  }
}

void CreditCardRowsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                     const ui::IndexPath& indexPath) {
  // Guards the index below against a row that cards_ no longer has.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(cards_.size())) return;
  auto repayment = std::make_shared<CreditcardPaymentViewController>();
  repayment->setTheCreditCard(cards_[static_cast<std::size_t>(indexPath.row)]);
  if (auto nav = navigationController()) nav->pushViewController(repayment, true);
}
