/*
 * Shows one shop and keeps it in step with the server by asking again instead of editing its own
 * copy. viewWillAppear and the search button both start the same query; requestFinished receives
 * each answer and sorts it by its action name. handleQuery replaces goodsList, which the table
 * reads for its row count and cells, and shopId, which goes to the add-goods screen. A delete or
 * rename changes nothing locally: handleChange starts a new query once the server has accepted it.
 */
#include "shop/qkemb_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"
#include "shop/good_add_view_controller.h"
#include "shop/goods_cell.h"
#include "shop/shop_request.h"

namespace {

constexpr const char* kShopQueryAction = "QKCommodityQuery";
constexpr const char* kShopDeleteAction = "QKCommodityDel";
constexpr const char* kShopRenameAction = "QKShopNameUpdate";

}  // namespace

QKEMBViewController::QKEMBViewController() : OrinViewController("QKEMBViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("shopNameLabel", shopNameLabel);
  declareOutlet("phoneLabel", phoneLabel);
  declareOutlet("addBtn", addBtn);
  declareOutlet("searchBar", searchBar);
  declareAction("modifyShopNameAction:", &QKEMBViewController::modifyShopNameAction);
  declareAction("addGoodsAction", &QKEMBViewController::addGoodsAction);
}

void QKEMBViewController::viewDidLoad() {
  setTitle("我的店铺");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  goodsList = platform::Value::array();
  // No separator lines under the last row.
  tableView->setTableFooterView(std::make_shared<ui::View>());
}

void QKEMBViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  requestShopData();
}

// Returns before any answer exists; the result comes back later through requestFinished. Whether
// the request was sent is not looked at, so with the action switched off the screen simply keeps
// what it shows.
void QKEMBViewController::requestShopData() {
  sendShopRequest(std::static_pointer_cast<OrinViewController>(shared_from_this()),
                  {{"application", kShopQueryAction},
                   {"mobileNo", shopSessionValue("mobileNo")},
                   {"userName", shopSessionValue("realName")},
                   {"flag", "1"},
                   {"obj_loading", "查询中,请稍等"}});
}

void QKEMBViewController::deleteGoodsAtIndex(int row) {
  // Keeps the index below within goodsList: with 3 goods only rows 0 to 2 go on, and with an empty
  // list none does. The row itself stays until the query after the server's answer brings a list
  // without it.
  if (row < 0 || row >= static_cast<int>(goodsList.size())) return;
  sendShopRequest(
      std::static_pointer_cast<OrinViewController>(shared_from_this()),
      {{"application", kShopDeleteAction},
       {"commodityid", platform::stringOf(goodsList[static_cast<std::size_t>(row)], "id")},
       {"obj_loading", "请稍等..."}});
}

void QKEMBViewController::modifyShopNameAction(ui::Control&) {
  auto entry = std::make_shared<TextEditViewController>(TextEditViewController::kNibName);
  entry->setDelegate(std::static_pointer_cast<QKEMBViewController>(shared_from_this()));
  if (auto nav = navigationController()) nav->pushViewController(entry, true);
}

void QKEMBViewController::addGoodsAction() {
  auto add = std::make_shared<GoodAddViewController>();
  // A copy taken now. It is still empty if no query has succeeded since this screen was built.
  add->shopId = shopId;
  add->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(add, true);
}

void QKEMBViewController::textEditViewController(TextEditViewController& entry,
                                                 const std::string& text) {
  // A name of spaces only is not sent; any other name goes as typed.
  if (!platform::text::replaceAll(text, " ", "").empty()) {
    // The label keeps the old name for now; the new one arrives with the query that handleChange
    // sends after an accepted rename.
    sendShopRequest(std::static_pointer_cast<OrinViewController>(shared_from_this()),
                    {{"application", kShopRenameAction},
                     {"mobileNo", shopSessionValue("mobileNo")},
                     {"shopname", text},
                     {"obj_loading", "请稍等..."}});
  }
  // Closed at once, without waiting for the answer.
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

void QKEMBViewController::textEditViewControllerDidCancel(TextEditViewController& entry) {
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

void QKEMBViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  bar.resignFirstResponder();
  // The typed text is not sent: the own shop is queried again.
  requestShopData();
}

void QKEMBViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
  bar.resignFirstResponder();
}

int QKEMBViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(goodsList.size());
}

std::shared_ptr<ui::TableViewCell> QKEMBViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  auto cell = GoodsCell::load();
  // The row is not checked here. It fits because the row count comes from the same goodsList, so
  // whoever replaces the list must reload the table afterwards, as handleQuery does.
  cell->setElements(goodsList[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> QKEMBViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                            const ui::IndexPath&) {
  return GoodsCell::kHeight;
}

void QKEMBViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView&, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  if (style == ui::TableViewCellEditingStyle::Delete) deleteGoodsAtIndex(indexPath.row);
}

void QKEMBViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // One callback serves three kinds of request, so the action named in the answer, not the order
  // of sending, decides which handler runs.
  const std::string action = platform::stringOf(*answer, "application");
  if (action == kShopQueryAction) {
    handleQuery(*answer);
  } else if (action == kShopDeleteAction || action == kShopRenameAction) {
    handleChange(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void QKEMBViewController::handleQuery(const platform::Value& answer) {
  // Emptied before the code is checked, so a refused query leaves an empty table, while the
  // labels, shopId and the button's count keep their earlier values.
  goodsList = platform::Value::array();
  // `code` is not consulted here.
  if (platform::stringOf(answer, "respCode") == "0000") {
    phoneLabel->setText(platform::stringOf(answer, "mobile"));
    shopNameLabel->setText(platform::stringOf(answer, "shopname"));
    shopId = platform::stringOf(answer, "shopid");
    // A missing `list`, or one that is not an array, counts as no goods: the button then says 0
    // items. With three records it says 3.
    if (const auto* list = platform::member(answer, "list"); list && list->is_array())
      goodsList = *list;
    addBtn->setTitle(platform::format("+  共%d件商品", static_cast<int>(goodsList.size())));
  } else {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
  }
  tableView->reloadData();
}

void QKEMBViewController::handleChange(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") == "0000") {
    // Only starts the query; the reload below still draws the old goodsList, and the changed one
    // appears when handleQuery has run.
    requestShopData();
  } else {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
  }
  tableView->reloadData();
}
