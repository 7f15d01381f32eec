// "预付卡列表": the prepaid cards bound to the user ("GetUserCardList"),
// asked for on every appearance. A row expands to offer its actions: the
// balance, merging into the merged account (with the login password) and
// unbinding; the merged account (type "06", the last row) offers only its
// balance. "新增" opens the add screen. In pay mode a tapped row pays the
// current order with that card ("RequestOrder" with pay tool "03" for the
// merged account, "04" for a card).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/table_view.h"
#include "server/models/model_card.h"

class ModelQKOrder;
class SecurityPasswordField;
namespace ui {
class Button;
class Control;
class ScrollView;
}  // namespace ui

class CardManagerViewController : public OrinViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  enum Mode { kManage = 0, kPay = 1 };
  static constexpr double kRowHeight = 68;
  static constexpr double kExpandedRowHeight = 92;
  // Arrow buttons carry the row plus this as their tag.
  static constexpr int kArrowTagBase = 100;

  // Built from the interface file "CardManagerViewController".
  CardManagerViewController();

  // The cards of the last good list answer, in its order.
  std::vector<ModelCard> cardArray;
  // The expanded row; -1: none.
  int selectedIndex = -1;
  int mode = kManage;
  // The order to pay in pay mode.
  std::shared_ptr<ModelQKOrder> order;

  std::shared_ptr<ui::TableView> ctableView;
  std::shared_ptr<ui::ScrollView> scrview;
  // The merge's password panel over the whole screen; hidden at start.
  std::shared_ptr<ui::View> passwordView;
  std::shared_ptr<SecurityPasswordField> passwordTxt;
  std::shared_ptr<ui::Button> submitBtn;
  std::shared_ptr<ui::Button> passwordCancelBtn;

  void setMode(int newMode) { mode = newMode; }
  void setOrder(std::shared_ptr<ModelQKOrder> payOrder) { order = std::move(payOrder); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void showPasswordInput();
  void hidePasswordInput();
  // Asks for the list again (the add screen calls it after a bind).
  void refresh();
  // Sends "GetUserCardList".
  void sendRequest();

  // ---- Row actions ----
  void gotoAddCard();
  // Expands the arrow's row, or collapses it when it is the expanded one.
  void arrowClick(ui::Control& sender);
  // The balance of the expanded row's card.
  void balanceClick(ui::Control& sender);
  // Merges the expanded row's card with the password typed.
  void combineSubmit(ui::Control& sender);
  // Asks for the login password to merge.
  void combineClick(ui::Control& sender);
  // Unbinds the expanded row's card at once.
  void unbindClick(ui::Control& sender);
  void buttonClick(ui::Control& sender);
  void passwordCacelBtnClick(ui::Control& sender);

  // ---- Answers ----
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleRequestOrder(const platform::Value& answer);
  void handleUserCardBalanceEnquiry(const platform::Value& answer);
  void handleTivoxAcctEnquiry(const platform::Value& answer);
  void handleUnbindUserCard(const platform::Value& answer);
  void reloadTableData();
  void handleGetUserCardList(const platform::Value& answer);
  // A refusal empties the password field.
  void handleUserCardMerger(const platform::Value& answer);

  // ---- Table ----
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                        const ui::IndexPath& indexPath) override;

  // Whether the row is the merged account's: the last row, of a card that
  // may be merged.
  bool isAccountRow(int row) const;

 private:
  // The card of the expanded row, if any.
  const ModelCard* selectedCard() const;
  // Sends one action for the expanded row's card (cardIdx, cardTag) with
  // the fields; nothing when the action is switched off or no row is
  // expanded. Answers whether it went.
  bool sendForSelectedCard(const std::string& action, platform::Value fields);
  // Drops the card from the list.
  void removeCard(const std::string& cardIdx);
  // Pays the current order with the row's card.
  void payWithRow(int row);

  // The card a merge or an unbind under way is for.
  std::string pendingCardIdx_;
};
