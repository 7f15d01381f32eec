/*
 * Lists the vouchers on sale for one type and turns a tapped row into an order. The menu item has
 * to be set before the view loads, because viewDidLoad already derives the product code from it
 * and sends the query. The accepted answer replaces listArray, which the table methods and the tap
 * handler then read by row. A tap converts the row's price, hands the order off and lets
 * registration_ open the order view. The type number also selects the help page and the list of
 * bought vouchers.
 */
#include "services/vouchers/ticket_buy_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/order_hand_off.h"
#include "server/models/yuan_amount.h"
#include "server/py_conn.h"
#include "services/record_text.h"
#include "services/vouchers/ticket_order_list_view_controller.h"

namespace {

// Both pointers have to be non-null, since ticketType and helpKeyOfType build a std::string from
// them; a kind without help therefore carries "" and not nullptr.
struct VoucherKind {
  const char* code;
  const char* helpKey;
};

// By the menu item's number, 1 to 4.
constexpr VoucherKind kVoucherKinds[] = {
    {"JD", "jdCard"}, {"TC", "TmCoupons"}, {"YHD", ""}, {"CTRIP", "CtripWindTook"}};

// Maps the 1-based number to the 0-based table: 3 gives index 2, "YHD", while 0 and 5 give
// nullptr. The bound 4 is the length of kVoucherKinds, so a new row needs it raised as well.
const VoucherKind* voucherKindOf(std::int64_t number) {
  if (number < 1 || number > 4) return nullptr;
  return &kVoucherKinds[number - 1];
}

}  // namespace

TicketBuyViewController::TicketBuyViewController() : OrinViewController("TicketBuyViewController") {
  declareOutlet("tableView", tableView);
}

// The type arrives as text and is stored without a range check. A number outside the table shows
// up later, as the empty code that requestTickets tests for.
void TicketBuyViewController::setMenuItem(const platform::Value& item) {
  ticketTypeNumber = platform::text::longLongValue(platform::stringOf(item, "type"));
  setTitle(platform::stringOf(item, "title"));
}

std::string TicketBuyViewController::ticketType() const {
  const VoucherKind* type = voucherKindOf(ticketTypeNumber);
  return type ? type->code : "";
}

// An empty result does not prove that the type is unknown, because type 3 has an empty key too;
// ticketType is the one to test for that.
std::string TicketBuyViewController::helpKeyOfType() const {
  const VoucherKind* type = voucherKindOf(ticketTypeNumber);
  return type ? type->helpKey : "";
}

void TicketBuyViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  listArray = platform::Value::array();
  auto self = std::static_pointer_cast<TicketBuyViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  // With an unknown type this call already pops the screen; the bar buttons below are still set up
  // before viewDidLoad returns.
  requestTickets();

  // The buttons belong to this screen's own navigation item, so a strong pointer in their
  // callbacks would form a cycle and keep the screen alive after it is popped.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto help = NVBarButtonItem::withImage(ui::Image::named("help.png"), ui::BarButtonItemStyle::Plain, "helpAction",
                                         [weak](ui::BarButtonItem&) {
                                           if (auto s = std::static_pointer_cast<TicketBuyViewController>(weak.lock()))
                                             s->helpAction();
                                         });
  auto orders = NVBarButtonItem::withTitle("订单", ui::BarButtonItemStyle::Plain, "rightAction",
                                           [weak](ui::BarButtonItem&) {
                                             if (auto s = std::static_pointer_cast<TicketBuyViewController>(weak.lock()))
                                               s->rightAction();
                                           });
  // From the right edge: the help, then the orders.
  navigationItem().setRightBarButtonItems({help, orders});
}

// An answer may still arrive after the table is dropped, which is why handleQuqigetproductno tests
// tableView before reloading.
void TicketBuyViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

// The code is checked before the gate, so an unknown type leaves the screen even when the gate
// would have skipped the request. When the gate skips, nothing is sent and listArray stays as it
// is.
void TicketBuyViewController::requestTickets() {
  const std::string code = ticketType();
  if (code.empty()) {
    showErrorMsg("参数有误");
    if (auto nav = navigationController()) nav->popViewController(true);
    return;
  }
  if (ModelTradeControl::skipByRequest(kGate)) return;
  PyConn::AsyncRequest(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction},
                        {"platform", "iphone"},
                        {"productType", code},
                        {"obj_loading", "查询中,请稍等"}});
}

// An answer that cannot be parsed, or one that names another application, only shows a message;
// the listed products stay.
void TicketBuyViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == kAction) {
    handleQuqigetproductno(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

// Success takes two codes: respCode "0000" for the call and returnCode "00000" for the query. With
// "0000" and some other returnCode the message comes from returnMsg; with any other respCode it
// comes from respDesc. A refusal keeps the old list, whereas an accepted answer without a records
// array empties it.
void TicketBuyViewController::handleQuqigetproductno(const platform::Value& answer) {
  const bool served = platform::stringOf(answer, "respCode") == "0000";
  if (served && platform::stringOf(answer, "returnCode") == "00000") {
    const platform::Value* records = platform::member(answer, "records");
    listArray = records && records->is_array() ? *records : platform::Value::array();
  } else {
    showErrorMsg(platform::stringOf(answer, served ? "returnMsg" : "respDesc"));
  }
  if (tableView) tableView->reloadData();
}

void TicketBuyViewController::rightAction() {
  auto orders = std::make_shared<TicketOrderListViewController>();
  orders->setTicketType(ticketType());
  if (auto nav = navigationController()) nav->pushViewController(orders, true);
}

void TicketBuyViewController::helpAction() {
  auto page = std::make_shared<InstructionViewController>();
  page->helpKey = helpKeyOfType();
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

int TicketBuyViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

// Style, accessory and selection style are set once, when the cell is made, and survive reuse; the
// two texts are written again for each row inside the list.
std::shared_ptr<ui::TableViewCell> TicketBuyViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "TicketCell";
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  if (indexPath.row < static_cast<int>(listArray.size())) {
    const platform::Value& record = listArray[static_cast<std::size_t>(indexPath.row)];
    cell->textLabel()->setText(recordText(record, "productName"));
    // The price is shown as the server wrote it, without parsing, so a product with an unusable
    // price is still listed and is refused only when tapped.
    cell->detailTextLabel()->setText(platform::format("每张%@元", recordText(record, "unitprice")));
  }
  return cell;
}

// The registration test comes first, so a second tap cannot replace the order that is still being
// registered.
void TicketBuyViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (registration_.registering()) return;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  const platform::Value& record = listArray[static_cast<std::size_t>(indexPath.row)];
  // The unit price read as the decimal it is written as, not through a
  // binary fraction: 19.9 yuan is 1990 fen.
  auto fen = fenFromYuanText(recordText(record, "unitprice"));
  if (!fen) {
    showErrorMsg(kBadPrice);
    return;
  }
  // The hand-off has to precede goOrderView, which gets only this screen and no order data. The
  // amount is in fen, so a price of 19.9 goes in as 1990. productId is the same constant for every
  // voucher; the product actually chosen travels as its productNo in orderDesc, and its type in
  // orderRemark.
  handOffOrder({.merchantId = kMerchantId,
                .merchantName = recordText(record, "productName"),
                .productId = kProductId,
                .mobileNo = signedInMobileNo(),
                .orderAmount = *fen,
                .orderDesc = recordText(record, "productNo"),
                .orderRemark = recordText(record, "productType"),
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  registration_.goOrderView(*this);
}
