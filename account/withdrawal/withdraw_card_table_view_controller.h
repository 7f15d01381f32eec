// The withdrawal cards "提款借记卡": the debit cards the user bound for
// withdrawal ("GetBankCardList2", kind "01"), asked for every time the
// screen appears. A tap opens the amount screen for the card; a swipe
// deletion takes the row out at once and unbinds the card
// ("BankCardUnBind"): a good answer asks for the list again, a refusal
// shows its reason and the card comes back with the next list. A long
// press on a row asks "确定删除该银行卡?", naming the card of that row, and
// unbinds it without taking the row out; the list answer that follows the
// unbind shows the change.
// The add control opens the withdrawal-card form.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "server/models/model_bank_card.h"

namespace ui {
class Control;
class GestureRecognizer;
class ScrollView;
}  // namespace ui

class WithdrawCardTableViewController : public OrinViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public ui::AlertViewDelegate {
 public:
  static constexpr double kRowHeight = 70;
  // Card items carry this number plus their index in tableData.
  static constexpr int kCardItemTag = 20001;
  // Views of the scroll view from this tag on go after a good unbind.
  static constexpr int kRemovableViewTag = 50000;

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
  // A good unbind asks for the list again; a refusal shows its reason.
  void handleBankCardUnBind(const platform::Value& answer);
  // Reads the rows again.
  void reloadCreditCardList();
  // A card item was tapped: the amount screen for its card.
  void bankItemPressed(ui::Control& sender);
  // A long press on a row or a card item, when it ends: the question,
  // naming the card, before unbinding.
  void bankItemLongPressedEvent(ui::GestureRecognizer& gesture);
  // "确定" (index 1) of that question unbinds the card.
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
  // Unbinds the card without taking its row out first.
  void removeBankCard(const ModelBankCard& card);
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

 private:
  // The card of an item's tag, if it names one.
  std::optional<ModelBankCard> cardOfItem(int tag) const;
  // The card of the row pressed (by where the row stands now) or of the
  // card item pressed (by its tag).
  std::optional<ModelBankCard> cardOfPressed(const ui::View& pressed);
  void sendUnbind(const std::string& cardIdx, const char* loadingText);
  void openAmount(const ModelBankCard& card);

  // The card the open question is about.
  std::optional<ModelBankCard> asked_;
};
