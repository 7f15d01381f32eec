/*
 * Shows the goods selection for confirmation and places it as an order with one seller. The
 * selection is a shared object, so changes made to it by other screens are seen here and the
 * totals are computed from it on demand. Submitting sends count, amount and lines; an accepted
 * answer fills the payment order, starts the checkout and then has the shop search reset its
 * selection. When this screen appears with an empty selection, it closes itself.
 */
#include "shop/goods_order_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/goods_car_list_view_controller.h"
#include "shop/goods_cell.h"
#include "shop/goods_list_view_controller.h"
#include "shop/goods_payment_order.h"
#include "shop/shop_request.h"

namespace {

constexpr const char* kGoodsOrderAddAction = "QKCommodityOrderAdd";

}  // namespace

GoodsOrderViewController::GoodsOrderViewController()
    : OrinViewController("GoodsOrderViewController") {
  declareOutlet("tableView", tableView);
}

void GoodsOrderViewController::viewDidLoad() {
  setTitle("订单商品");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The other methods use selectDic without a null check and rely on this. A screen opened without
  // a selection gets an empty one and is closed again by viewWillAppear.
  if (!selectDic) selectDic = std::make_shared<GoodsSelection>();
  // Weak for the same reason as in the order detail: the screen's own button must not keep the
  // screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
      "下单", ui::BarButtonItemStyle::Plain, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<GoodsOrderViewController>(weak.lock()))
          self->rightAction();
      }));
  tableView->setTableFooterView(std::make_shared<ui::View>());
}

void GoodsOrderViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  if (!selectDic->empty()) {
    // Quantities may have changed in the shared selection while another screen was on top.
    tableView->reloadData();
    return;
  }
  // Back from the checkout after an order: nothing is left to confirm.
  if (auto nav = navigationController()) nav->popViewController(true);
}

int GoodsOrderViewController::commoditycount() const {
  return static_cast<int>(selectDic->itemCount());
}

std::int64_t GoodsOrderViewController::commoditypriceamount() const { return selectDic->amount(); }

platform::Value GoodsOrderViewController::orderLines() const {
  // Each pair is the name in the order line and the name in the goods record. Only `id` is
  // renamed, to `commodityid`.
  const std::pair<const char*, const char*> copied[] = {{"commodityid", "id"},
                                                        {"commodityname", "commodityname"},
                                                        {"commoditytype", "commoditytype"},
                                                        {"commoditydescri", "commoditydescri"},
                                                        {"commodityprice", "commodityprice"}};
  platform::Value lines = platform::Value::array();
  for (const auto& [goods, quantity] : selectDic->entries()) {
    platform::Value line = platform::Value::object();
    for (const auto& [member, field] : copied) {
      if (const auto* value = platform::member(goods, field)) line[member] = *value;
    }
    // The quantity goes out as the text the selection holds, not as a number.
    line["count"] = quantity;
    lines.push_back(line);
  }
  return lines;
}

std::string GoodsOrderViewController::JSONString(const platform::Value& array) {
  try {
    // The argument is the indentation, two spaces per level.
    return array.dump(2);
  } catch (const std::exception&) {
    return {};
  }
}

std::string GoodsOrderViewController::commoditylist() const { return JSONString(orderLines()); }

void GoodsOrderViewController::rightAction() { submitAction(); }

void GoodsOrderViewController::submitAction() {
  // Count, amount and lines are taken from the selection in the same call, so they agree. With "2"
  // of goods at 1500 fen and "1" at 990, the count is "3", the amount "3990", and the list has two
  // lines.
  sendShopRequest(std::static_pointer_cast<OrinViewController>(shared_from_this()),
                  {{"application", kGoodsOrderAddAction},
                   {"buyersno", shopSessionValue("mobileNo")},
                   {"sellerno", sellerPhone},
                   {"commoditycount", platform::format("%d", commoditycount())},
                   {"commoditypriceamount", platform::format("%ld", commoditypriceamount())},
                   {"commoditylist", commoditylist()},
                   {"obj_loading", "正在操作,请稍候..."}});
}

void GoodsOrderViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") != kGoodsOrderAddAction) {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  // Two results have to be "0000": `respCode` first, with its message in `respDesc`, then `code`,
  // with its message in `value`. On either refusal the selection stays, so the order can be
  // submitted again.
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  if (platform::stringOf(*answer, "code") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "value"));
    return;
  }
  // The amount is computed from the selection once more, so this has to come before the reset
  // below; an emptied selection would give 0.
  fillGoodsPaymentOrder(commoditypriceamount(), sellerPhone,
                        platform::stringOf(*answer, "orderNo"));
  goOrderView();
  // The selection is emptied now, whatever the checkout does later.
  if (auto nav = navigationController()) {
    // A copy of the stack, so the loop does not depend on what happens to the navigation
    // controller's own list.
    const auto stack = nav->viewControllers();
    for (const auto& screen : stack) {
      if (auto search = std::dynamic_pointer_cast<GoodsListViewController>(screen))
        search->resetSelectDictionary();
    }
  }
}

int GoodsOrderViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // Section 0 is the single row with the total, section 1 has one row per selection entry, in the
  // order of the selection.
  return section == 0 ? 1 : static_cast<int>(selectDic->size());
}

std::shared_ptr<ui::TableViewCell> GoodsOrderViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section == 0) return goodsTotalCell(*selectDic);
  auto cell = GoodsCell::load();
  // A row beyond the selection gives null and leaves the cell as loaded.
  if (const auto* entry = selectDic->at(static_cast<std::size_t>(indexPath.row))) {
    cell->setElements(entry->first);
    cell->countLabel->setText(platform::format("%@件", entry->second));
  }
  return cell;
}

std::optional<double> GoodsOrderViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  return indexPath.section == 0 ? 44 : GoodsCell::kHeight;
}
