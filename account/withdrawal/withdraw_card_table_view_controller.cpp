/*
 * Lists the debit cards bound for withdrawals and lets the person pick one for a withdrawal, add
 * one or unbind one. Each appearance of the screen requests the list, and the answer refills
 * tableData, from which the table draws its rows. Answers to both list and unbind requests enter
 * at requestFinished and are told apart by their application name. Unbinding has two routes into
 * sendUnbind: a swipe, which takes the row out at once, and a long press, which asks first and
 * leaves the row until a new list arrives. A successful unbind requests the list again.
 */
#include "account/withdrawal/withdraw_card_table_view_controller.h"

#include <utility>

#include "account/bank/withdraw_card_add_view_controller.h"
#include "account/withdrawal/withdraw_view_controller.h"
#include "app/screens/zrhelp_view.h"
#include "app/widgets/layout_cell.h"
#include "app/widgets/utils.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/value.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "services/credit_cards/bank_card_list_client.h"
#include "services/credit_cards/credit_card_cell.h"

namespace {

// The question before a long-press unbind names the card, so that the
// person sees which one goes: "确定删除该银行卡?" and the bank with the
// number as the row shows it.
std::string unbindQuestion(const ModelBankCard& card) {
  std::string named = Utils::newCardString(card.cardCardNo());
  // Without a bank name the question shows the number alone, with no stray space before it.
  if (!card.cardBankName().empty()) named = card.cardBankName() + " " + named;
  return "确定删除该银行卡?\n" + named;
}

}  // namespace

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
  // The table needs a shared pointer to this controller, so the screen has to be owned by one
  // before its view loads.
  auto self = std::static_pointer_cast<WithdrawCardTableViewController>(shared_from_this());
  tblView->setDataSource(self);
  tblView->setDelegate(self);
  tblView->setTableFooterView(ZRHELPView::create({10, 10, 300, 0}, "MobileDrawings.DrawingInfo", true));
}

void WithdrawCardTableViewController::viewDidAppear(bool animated) {
  OrinViewController::viewDidAppear(animated);
  // Requested here and not in viewDidLoad, so that coming back from the add-card form or the
  // amount screen refreshes the list as well.
  requestCardInfo();
}

void WithdrawCardTableViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // The outlets are empty from here on, while an answer may still arrive; that is why the handlers
  // below test tblView and scrollView before using them.
  tblView.reset();
  scrollView.reset();
}

void WithdrawCardTableViewController::requestCardInfo() {
  // When the gate says to skip, nothing is sent and the rows stay as they are.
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
  const std::string action = platform::stringOf(*answer, "application");
  if (action == BankCardListClient::kListAction) {
    handleGetBankCardList2(*answer);
  } else if (action == BankCardListClient::kUnbindAction) {
    handleBankCardUnBind(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void WithdrawCardTableViewController::handleGetBankCardList2(const platform::Value& answer) {
  // A refused list request leaves the rows already shown in place, because the table is cleared
  // only after this check.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  tableData.clear();
  // hasCard follows numOfCard alone, while the rows come from resultBean. With a count other than
  // "0" and no array, hasCard is true and the table empty, so row handlers check their index
  // against tableData too.
  hasCard = platform::stringOf(answer, "numOfCard") != "0";
  if (hasCard) {
    if (const platform::Value* bean = platform::member(answer, "resultBean"); bean && bean->is_array()) {
      for (const auto& item : *bean) tableData.push_back(ModelBankCard::cardWithDictionary(item));
    }
  }
  if (tblView) tblView->reloadData();
}

void WithdrawCardTableViewController::handleBankCardUnBind(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  if (scrollView) {
    // A copy of the list, because removeFromSuperview changes the scroll view's own list during
    // the loop.
    const auto shown = scrollView->subviews();
    for (const auto& item : shown) {
      if (item->tag() >= kRemovableViewTag) item->removeFromSuperview();
    }
  }
  requestCardInfo();
}

void WithdrawCardTableViewController::reloadCreditCardList() {
  if (tblView) tblView->reloadData();
}

std::optional<ModelBankCard> WithdrawCardTableViewController::cardOfItem(int tag) const {
  // A tag of kCardItemTag + 2 names the third card. A tag below the base or past the last card
  // gives no card, and callers then do nothing.
  const int index = tag - kCardItemTag;
  if (index < 0 || index >= static_cast<int>(tableData.size())) return std::nullopt;
  return tableData[static_cast<std::size_t>(index)];
}

void WithdrawCardTableViewController::bankItemPressed(ui::Control& sender) {
  if (auto card = cardOfItem(sender.tag())) openAmount(*card);
}

std::optional<ModelBankCard> WithdrawCardTableViewController::cardOfPressed(const ui::View& pressed) {
  auto* row = dynamic_cast<const ui::TableViewCell*>(&pressed);
  // A view that is not a table row carries its card's position in its tag; a row is looked up
  // through the table instead.
  if (!row || !tblView) return cardOfItem(pressed.tag());
  // Rows move up as others are deleted: the row's place now, not where it
  // was made, names its card.
  auto indexPath = tblView->indexPathForCell(*row);
  if (!indexPath || indexPath->row < 0 || indexPath->row >= static_cast<int>(tableData.size()))
    return std::nullopt;
  return tableData[static_cast<std::size_t>(indexPath->row)];
}

void WithdrawCardTableViewController::bankItemLongPressedEvent(ui::GestureRecognizer& gesture) {
  // A long press passes through several states; acting on the last one alone asks the question
  // once per press.
  if (gesture.state() != ui::GestureRecognizerState::Ended) return;
  auto pressed = gesture.view();
  auto card = pressed ? cardOfPressed(*pressed) : std::nullopt;
  if (!card) return;
  // The card itself is kept, not its row: a list answer may replace tableData while the question
  // is open, and the confirmed card must still be the one named in it. It is stored before the
  // question is shown, so the reply finds it.
  asked_ = card;
  showMessage(*this, unbindQuestion(*card), "提示", "取消", "确定");
}

void WithdrawCardTableViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
  // Emptied whichever button was tapped, so a cancelled card cannot be unbound by a later reply.
  // Index 1 is the confirming button.
  auto card = std::exchange(asked_, std::nullopt);
  if (buttonIndex == 1 && card) removeBankCard(*card);
}

void WithdrawCardTableViewController::removeBankCard(const ModelBankCard& card) {
  if (ModelTradeControl::skipByRequest(BankCardListClient::kUnbindGate)) return;
  // The row stays in the table here; it goes when the server has accepted the unbind and the list
  // requested after that arrives.
  sendUnbind(card.cardIdx(), "提交请求中,请稍等...");
}

void WithdrawCardTableViewController::sendUnbind(const std::string& cardIdx, const char* loadingText) {
  PyConn::AsyncRequest(std::static_pointer_cast<WithdrawCardTableViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", BankCardListClient::kUnbindAction},
                        {"mobileNo", signedInMobileNo()},
                        {"cardIdx", cardIdx},
                        {"obj_loading", loadingText}});
}

void WithdrawCardTableViewController::openAmount(const ModelBankCard& card) {
  auto amount = std::make_shared<WithdrawViewController>();
  // Set before the push, so the amount screen has its card by the time it is shown.
  amount->setBankcard(card);
  if (auto nav = navigationController()) nav->pushViewController(amount, true);
}

void WithdrawCardTableViewController::addCard(ui::Control&) {
  // The form gets no callback to this screen; a new card shows up through the request made when
  // this screen appears again.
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
  // A reused cell still shows its former card until setcardInfo below overwrites it.
  auto cell = std::dynamic_pointer_cast<CreditCardCell>(table.dequeueReusableCellWithIdentifier("CreditCardCell"));
  if (!cell) {
    cell = LayoutCell::fromLayout<CreditCardCell>("CreditCardCell");
    // A long press on the row asks before unbinding its card.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Attached only when a cell is created, since a reused cell already has its recogniser and
    // would otherwise ask several times per press. The weak reference keeps the cell, which the
    // table of this controller holds, from keeping the controller alive.
    cell->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
        this, "bankItemLongPressedEvent:", [weak](ui::GestureRecognizer& gesture) {
          if (auto self = std::static_pointer_cast<WithdrawCardTableViewController>(weak.lock()))
            self->bankItemLongPressedEvent(gesture);
        }));
  }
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
  // When the gate says to skip, the method ends before anything changes, so the row stays.
  if (ModelTradeControl::skipByRequest(BankCardListClient::kUnbindGate)) return;
  // The card's index is read from the row before the erase below removes it.
  sendUnbind(tableData[static_cast<std::size_t>(indexPath.row)].cardIdx(), "提交请求中");
  // Out at once; the next list answer brings it back when the server kept it.
  tableData.erase(tableData.begin() + indexPath.row);
  // tableData has to be shortened first, because the table compares its row count with the data
  // source when rows are deleted. Deleting row 1 of three leaves two, and the former row 2 becomes
  // row 1.
  table.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
}

void WithdrawCardTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& indexPath) {
  // A row outside the current list is ignored instead of being read past the end of tableData.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(tableData.size())) return;
  openAmount(tableData[static_cast<std::size_t>(indexPath.row)]);
}
