/*
 * Sells points to the signed-in user through a fixed table of two rows, the account number and an
 * amount field. The typed amount is never written to listArray: it lives only in the
 * MoneyTextField that is the accessory of row 1. The bar button runs rightItemAction, which finds
 * that field through amountField, reads its money as fen, hands off the order and opens the
 * checkout.
 */
#include "services/top_ups/ji_fen_charge_view_controller.h"

#include "app/widgets/money_text_field.h"
#include "app/widgets/nv_bar_button_item.h"
#include "checkout/order_entry_widgets.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/label.h"
#include "server/models/order_hand_off.h"

JiFenChargeViewController::JiFenChargeViewController() : OrinViewController("JiFenChargeViewController") {
  declareOutlet("tableView", tableView);
}

void JiFenChargeViewController::viewDidLoad() {
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The button's callback holds the screen weakly, because a shared pointer kept in the screen's
  // own navigation item would keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      NVBarButtonItem::withTitle("提交", ui::BarButtonItemStyle::Plain, "rightItemAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<JiFenChargeViewController>(weak.lock())) self->rightItemAction();
      }));
  // The order of the entries matters: the cell code shows `content` only for row 0, and
  // amountField looks for its field in row 1.
  listArray = platform::Value::array({{{"title", "账号"}, {"content", signedInMobileNo()}},
                                      {{"title", "充值金额"}, {"content", ""}}});
  auto self = std::static_pointer_cast<JiFenChargeViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

void JiFenChargeViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

// The field is reached through the table's current cell, not a stored pointer. The result is null
// when the table has been released, when the table returns no cell for row 1, or when the cell's
// accessory is not a MoneyTextField.
std::shared_ptr<MoneyTextField> JiFenChargeViewController::amountField() {
  auto cell = tableView ? tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)) : nullptr;
  return cell ? std::dynamic_pointer_cast<MoneyTextField>(cell->accessoryView()) : nullptr;
}

void JiFenChargeViewController::rightItemAction() {
  auto field = amountField();
  // A missing field counts as 0 fen, so it ends in the same prompt as an empty amount. The
  // smallest amount accepted is 1 fen.
  const std::int64_t fen = field ? field->money() : 0;
  if (fen < 1) {
    showErrorMsg("请输入充值金额");
    return;
  }
  const std::string mobileNo = signedInMobileNo();
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = kProductId,
                .mobileNo = mobileNo,
                .orderAmount = fen,
                .orderDesc = mobileNo,
                .orderRemark = kMerchantName,
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}}});
  goOrderView();
}

std::shared_ptr<ui::TableViewCell> JiFenChargeViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // Each row has its own identifier, so a cell carrying the amount field is never reused for the
  // account row.
  const std::string identifier = indexPath.row == 1 ? "AmountCell" : "AccountCell";
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  const bool fresh = !cell;
  if (fresh) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, identifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return cell;
  const platform::Value& row = listArray[static_cast<std::size_t>(indexPath.row)];
  cell->textLabel()->setText(platform::stringOf(row, "title"));
  if (indexPath.row == 0) {
    cell->detailTextLabel()->setText(platform::stringOf(row, "content"));
  } else {
    cell->detailTextLabel()->setText("");
    // The field is created only along with its cell. Building it on every call would replace the
    // accessory on a reload and lose what the user typed.
    if (fresh) {
      // The field's size follows the cell's content: a 320 by 44 content view gives a field of 120
      // by 34.
      const ui::Rect content = cell->contentView()->bounds();
      auto amount = std::make_shared<MoneyTextField>(
          ui::Rect{0, 0, content.width() - 200, content.height() - 10});
      amount->setMaxNumber(kMostYuan);
      amount->setTextAlignment(ui::TextAlignment::Right);
      // Yuan with fen: the keypad has a decimal point.
      amount->setKeyboardType(ui::KeyboardType::DecimalPad);
      amount->setName("amountField");
      cell->setAccessoryView(amount);
    }
  }
  return cell;
}
