#include "account/withdrawal/withdraw_card_table_view_controller.h"

#include "account/bank/withdraw_card_add_view_controller.h"
#include "account/withdrawal/withdraw_view_controller.h"
#include "app/screens/zrhelp_view.h"
#include "app/widgets/layout_cell.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "services/credit_cards/bank_card_list_client.h"
#include "services/credit_cards/credit_card_cell.h"

WithdrawCardTableViewController::WithdrawCardTableViewController()
    : OrinViewController("WithdrawCardTableViewController") {
  declareOutlet("tblView", tblView);
  declareOutlet("scrollView", scrollView);
  declareAction("addCard:", &WithdrawCardTableViewController::addCard);
}

void WithdrawCardTableViewController::viewDidLoad() {
  setTitle("提款借记卡");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("withdraw");
  tblView->setBackgroundColor(ui::Color::clear());
  tableData.clear();
  hasCard = false;
  auto self = std::static_pointer_cast<WithdrawCardTableViewController>(shared_from_this());
  tblView->setDataSource(self);
  tblView->setDelegate(self);
  tblView->setTableFooterView(ZRHELPView::create({10, 10, 300, 0}, "MobileDrawings.DrawingInfo", true));
}

void WithdrawCardTableViewController::viewDidAppear(bool animated) {
  OrinViewController::viewDidAppear(animated);
  requestCardInfo();
}

void WithdrawCardTableViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tblView.reset();
  scrollView.reset();
}

void WithdrawCardTableViewController::requestCardInfo() {
  if (ModelTradeControl::skipByRequest(BankCardListClient::kListGate)) return;
  PyConn::AsyncRequest(std::static_pointer_cast<WithdrawCardTableViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", BankCardListClient::kListAction},
                        {"mobileNo", signedInMobileNo()},
                        {"bindType", BankCardListClient::bindTypeCode(BankCardBindType::Withdrawal)},
                        {"cardIdx", "0"},
                        {"cardNum", "10"},
                        {"obj_loading", "正在获取银行信息,请稍候..."}});
}

void WithdrawCardTableViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") != BankCardListClient::kListAction) {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  handleGetBankCardList2(*answer);
}

void WithdrawCardTableViewController::handleGetBankCardList2(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  tableData.clear();
  hasCard = platform::stringOf(answer, "numOfCard") != "0";
  if (hasCard) {
    if (const platform::Value* bean = platform::member(answer, "resultBean"); bean && bean->is_array()) {
      for (const auto& item : *bean) tableData.push_back(ModelBankCard::cardWithDictionary(item));
    }
  }
  if (tblView) tblView->reloadData();
}

void WithdrawCardTableViewController::handleBankCardUnBind(bool removed, const std::string& reason) {
  if (removed) {
    requestCardInfo();
    return;
  }
  showErrorMsg(reason);
}

void WithdrawCardTableViewController::addCard(ui::Control&) {
  auto form = std::make_shared<WithdrawCardAddViewController>();
  if (auto nav = navigationController()) nav->pushViewController(form, true);
}

int WithdrawCardTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(tableData.size());
}

std::optional<double> WithdrawCardTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                       const ui::IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> WithdrawCardTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<CreditCardCell>(table.dequeueReusableCellWithIdentifier("CreditCardCell"));
  if (!cell) cell = LayoutCell::fromLayout<CreditCardCell>("CreditCardCell");
  if (indexPath.row < static_cast<int>(tableData.size()))
    cell->setcardInfo(tableData[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

ui::TableViewCellEditingStyle WithdrawCardTableViewController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return hasCard ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None;
}

void WithdrawCardTableViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView& table, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete || !hasCard) return;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(tableData.size())) return;
  const std::string cardIdx = tableData[static_cast<std::size_t>(indexPath.row)].cardIdx();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  const bool sent = BankCardListClient::requestUnbind(
      std::static_pointer_cast<OrinViewController>(shared_from_this()), cardIdx,
      [weak](bool removed, const std::string& reason) {
        if (auto self = std::static_pointer_cast<WithdrawCardTableViewController>(weak.lock()))
          self->handleBankCardUnBind(removed, reason);
      });
  if (!sent) return;
  // Out at once; the next list answer brings it back when the server kept it.
  tableData.erase(tableData.begin() + indexPath.row);
  table.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
}

void WithdrawCardTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(tableData.size())) return;
  auto amount = std::make_shared<WithdrawViewController>();
  amount->setBankcard(tableData[static_cast<std::size_t>(indexPath.row)]);
  if (auto nav = navigationController()) nav->pushViewController(amount, true);
}
