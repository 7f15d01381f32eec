// The withdrawal cards "提款借记卡": the debit cards the user bound for
// withdrawal ("GetBankCardList2", kind "01"), asked for every time the
// screen appears. A tap opens the amount screen for the card; a swipe
// deletion takes the row out at once and unbinds the card
// ("BankCardUnBind"): a good answer asks for the list again, a refusal
// shows its reason and the card comes back with the next list. The add
// control opens the withdrawal-card form.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"
#include "server/models/model_bank_card.h"

namespace ui {
class Control;
class ScrollView;
}  // namespace ui

class WithdrawCardTableViewController : public OrinViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 70;

  WithdrawCardTableViewController();

  // The cards of the last good list answer, in its order.
  std::vector<ModelBankCard> tableData;
  // The last good list answer had cards.
  bool hasCard = false;
  std::shared_ptr<ui::TableView> tblView;
  std::shared_ptr<ui::ScrollView> scrollView;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  // Asks for the cards (nothing when the switch is off).
  void requestCardInfo();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleGetBankCardList2(const platform::Value& answer);
  // The outcome of an unbind: done asks for the list again.
  void handleBankCardUnBind(bool removed, const std::string& reason);
  // Opens the withdrawal-card form.
  void addCard(ui::Control& sender);

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return hasCard; }
  ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                       const ui::IndexPath&) override;
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;
  // Opens the amount screen for the row's card.
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
};
