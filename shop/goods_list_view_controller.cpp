/*
 * Looks up a shop by phone number and gathers the tapped goods in one selection, passed by pointer
 * to the cart and the order confirmation. A search first clears selection, labels and list, then
 * sends the request; requestFinished fills labels and list from the answer and reloads the table.
 * The shop name label also serves as state, since the section header view is supplied only while
 * it holds text. Count and amount are derived from the selection again after each change made here
 * and whenever the screen appears.
 */
#include "shop/goods_list_view_controller.h"

#include "app/widgets/ns_string_valide.h"
#include "app/widgets/ui_view_extension.h"
#include "app/widgets/utils.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/py_conn.h"
#include "shop/goods_car_list_view_controller.h"
#include "shop/goods_cell.h"
#include "shop/goods_order_list_view_controller.h"
#include "shop/goods_order_view_controller.h"
#include "shop/shop_request.h"

namespace {

// Sent with the request and compared with the answer in requestFinished, so both uses must share
// this one text.
constexpr const char* kShopSearchAction = "QKCommodityQuery";

}  // namespace

GoodsListViewController::GoodsListViewController() : OrinViewController("GoodsListViewController") {
  declareOutlet("searchBar_", searchBar_);
  declareOutlet("tableView", tableView);
  declareOutlet("shopNameLabel", shopNameLabel);
  declareOutlet("phoneLabel", phoneLabel);
  declareOutlet("headerView", headerView);
  declareOutlet("priceLabel", priceLabel);
  declareOutlet("goodsCountLabel", goodsCountLabel);
  declareAction("editGoodsList:", &GoodsListViewController::editGoodsList);
  declareAction("submitAction:", &GoodsListViewController::submitAction);
}

void GoodsListViewController::viewDidLoad() {
  // The title has to be set before the base class loads, because the bar's title label is made
  // during loading.
  setTitle("店铺查询");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The button belongs to this controller's own navigation item, so a strong capture would form a
  // cycle and keep the controller alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
      "订单", ui::BarButtonItemStyle::Plain, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<GoodsListViewController>(weak.lock()))
          self->rightAction();
      }));
  goodsList = platform::Value::array();
  selectDic->removeAll();
  // The header is a section header shown only with a shop name.
  headerView->removeFromSuperview();
  tableView->setTableFooterView(std::make_shared<ui::View>());
  setCornerRadius(*goodsCountLabel, 7.5);
  // The platform's search bar takes a colour where a 1 x 1 picture of it
  // would stretch.
  searchBar_->setBarTintColor(ui::Color::rgb255(230, 66, 57));
  searchBar_->becomeFirstResponder();
}

void GoodsListViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  // The cart may have changed the selection.
  updatePriceLabel();
}

void GoodsListViewController::rightAction() {
  auto orders = std::make_shared<GoodsOrderListViewController>();
  if (auto nav = navigationController()) nav->pushViewController(orders, true);
}

void GoodsListViewController::editGoodsList(ui::Control&) {
  auto cart = std::make_shared<GoodsCarListViewController>();
  cart->setSelectDic(selectDic);
  if (auto nav = navigationController()) nav->pushViewController(cart, true);
}

void GoodsListViewController::submitAction(ui::Control&) {
  // The confirmation is opened from here only with at least one entry selected.
  if (selectDic->empty()) {
    showErrorMsg("请选择商品");
    return;
  }
  auto confirmation = std::make_shared<GoodsOrderViewController>();
  confirmation->setSelectDic(selectDic);
  // This is the number that was searched; the "mobile" of the answer goes only to the label.
  confirmation->setSellerPhone(sellerPhone);
  if (auto nav = navigationController()) nav->pushViewController(confirmation, true);
}

void GoodsListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  requestShopData();
  bar.resignFirstResponder();
}

void GoodsListViewController::requestShopData() {
  // Both checks come before anything is cleared, so a switched-off action or a malformed number
  // leaves the current shop and selection as they were.
  if (shopActionSwitchedOff(kShopSearchAction)) return;
  const std::string number = searchBar_->text();
  if (!isPhoneNumberString(number)) {
    showErrorMsg("请输入正确的手机号");
    return;
  }
  // The confirmation takes a single seller number, so goods of the previous shop must be dropped
  // before sellerPhone changes.
  resetSelectDictionary();
  phoneLabel->setText("");
  shopNameLabel->setText("");
  setShopTitle("");
  sellerPhone = number;
  // No goods of the previous shop stay selectable while the answer is out.
  goodsList = platform::Value::array();
  tableView->reloadData();
  PyConn::AsyncRequest(std::static_pointer_cast<GoodsListViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", kShopSearchAction},
                        {"mobileNo", number},
                        {"userName", ""},
                        {"flag", "2"},
                        {"obj_loading", "查询中,请稍等"}});
}

void GoodsListViewController::setShopTitle(const std::string& title) {
  setTitle(title);
  // The bar shows the title's label made at load: made again, or none.
  navigationItem().setTitleView(nullptr);
  createTitle(*this);
}

void GoodsListViewController::updateSelectDictionary(int row) {
  if (row < 0 || row >= static_cast<int>(goodsList.size())) return;
  const platform::Value& goods = goodsList[static_cast<std::size_t>(row)];
  // Goods not yet selected count as "0", so the first tap stores "1" and a stored "2" becomes "3".
  const int quantity = platform::text::intValue(selectDic->quantityOf(goods).value_or("0")) + 1;
  selectDic->setQuantity(goods, platform::format("%d", quantity));
  updatePriceLabel();
}

void GoodsListViewController::updatePriceLabel() {
  goodsCountLabel->setText(platform::format("%d", static_cast<int>(selectDic->itemCount())));
  // The amount is in fen: 2550 shows as 25.50.
  priceLabel->setText(
      platform::format("订单金额：￥%0.2f元", static_cast<double>(selectDic->amount()) / 100));
}

void GoodsListViewController::resetSelectDictionary() {
  selectDic->removeAll();
  updatePriceLabel();
}

int GoodsListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(goodsList.size());
}

std::shared_ptr<ui::TableViewCell> GoodsListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  auto cell = GoodsCell::load();
  cell->setElements(goodsList[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> GoodsListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return GoodsCell::kHeight;
}

std::optional<double> GoodsListViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                 int) {
  return kHeaderHeight;
}

std::shared_ptr<ui::View> GoodsListViewController::tableViewViewForHeaderInSection(ui::TableView&,
                                                                                   int) {
  // Without a shop name the 80 points stay empty.
  return shopNameLabel->text().empty() ? nullptr : headerView;
}

void GoodsListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& indexPath) {
  // A tap adds goods and is no lasting choice, so the highlight is taken away and the same row can
  // be tapped again for one more.
  table.deselectRowAtIndexPath(indexPath, true);
  updateSelectDictionary(indexPath.row);
}

void GoodsListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // Without a readable answer the screen keeps the emptied state that requestShopData left behind.
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer to some other action only shows its message; list and labels stay untouched.
  if (platform::stringOf(*answer, "application") != kShopSearchAction) {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  // Emptied before the codes are checked, so each failure below still reloads to an empty table.
  goodsList = platform::Value::array();
  // Both codes must be "0000", and each has its own message field: respCode "0000" with code
  // "0001" shows the text in "value", while a failing respCode shows "respDesc".
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  } else if (platform::stringOf(*answer, "code") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "value"));
  } else {
    phoneLabel->setText(platform::stringOf(*answer, "mobile"));
    // Must be set before the reload below, because the header method reads this label to decide
    // whether to supply the header.
    shopNameLabel->setText(platform::stringOf(*answer, "shopname"));
    setShopTitle(platform::stringOf(*answer, "shopname"));
    // A missing "list", or one that is not an array, leaves the empty array in place, so the row
    // methods can rely on an array and the buyer gets the same message as for a shop without
    // goods.
    if (const auto* list = platform::member(*answer, "list"); list && list->is_array())
      goodsList = *list;
    if (goodsList.empty()) showErrorMsg("暂无商品");
  }
  tableView->reloadData();
}
