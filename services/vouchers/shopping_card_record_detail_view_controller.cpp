/*
 * Requests the details of one order and lists the cards in it, each with number, password and
 * expiry. `product` must be set before the view loads, as viewDidLoad builds the table and at once
 * sends a request made from its fields. The answer passes through requestFinished, which checks
 * the server's envelope, to handleOFKMOrderDetailInfo, which checks the card service's answer
 * inside it, fills dataList and reloads the table.
 */
#include "services/vouchers/shopping_card_record_detail_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/py_conn.h"
#include "services/record_text.h"

ShoppingCardRecordDetailViewController::ShoppingCardRecordDetailViewController() = default;

void ShoppingCardRecordDetailViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The title is read from the user defaults, so it has to be stored there before this screen
  // loads; without one the title is empty.
  setTitle(platform::UserDefaults::standard()->stringForKey(kTitleKey).value_or(""));
  auto table = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
  auto self = std::static_pointer_cast<ShoppingCardRecordDetailViewController>(shared_from_this());
  table->setDelegate(self);
  table->setDataSource(self);
  table->setAutoresizingMask(ui::kFlexibleHeight);
  // An empty footer keeps a plain table from drawing separator lines for blank rows below the last
  // record.
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  table->setTableFooterView(footer);
  view()->addSubview(table);
  tableView = table;
  // The request goes last, when the table already has its data source and can take the records.
  requestDetail();
}

void ShoppingCardRecordDetailViewController::requestDetail() {
  PyConn::AsyncRequest(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction},
                        {"biztrackno", platform::stringOf(product, "bizTrackNo")},
                        {"ysdate", platform::stringOf(product, "ysdate")},
                        {"ystime", platform::stringOf(product, "ystime")},
                        {"obj_loading", "提交请求中,请稍等..."}});
}

void ShoppingCardRecordDetailViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // The answer must both name this request's action and carry "0000". An answer that fails either
  // test is shown as an error with its respDesc, while one that cannot be parsed was reported
  // above as a network error.
  if (platform::stringOf(*answer, "application") == kAction && platform::stringOf(*answer, "respCode") == "0000") {
    handleOFKMOrderDetailInfo(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void ShoppingCardRecordDetailViewController::handleOFKMOrderDetailInfo(const platform::Value& answer) {
  // The card service's own answer is the JSON text under `data`; a missing
  // or unreadable one is a refusal without a reason.
  auto parsed = platform::parseJson(platform::stringOf(answer, "data"));
  // Returns without a message, and the list stays as it was.
  if (!parsed || !parsed->is_object()) return;
  // The inner answer has its own success code, "00", apart from the "0000" of the envelope;
  // records are taken only when both are right. On a refusal dataList and the table stay
  // unchanged.
  if (platform::stringOf(*parsed, "code") != "00") {
    showErrorMsg(platform::stringOf(*parsed, "msg"));
    return;
  }
  const platform::Value* records = platform::member(*parsed, "records");
  // The records are copied, because `parsed` ends with this method. Missing records, or ones that
  // are not an array, become an empty array, so the row count is 0 and the table is simply empty.
  dataList = records && records->is_array() ? *records : platform::Value::array();
  if (tableView) tableView->reloadData();
}

void ShoppingCardRecordDetailViewController::gotoBackEx() {
  auto nav = navigationController();
  if (!nav) return;
  // What counts is whether `product` has a "sign" member, not what it holds: with one, going back
  // leads to the root screen, without one to the screen before.
  if (platform::member(product, "sign")) {
    nav->popToRootViewController(true);
  } else {
    nav->popViewController(true);
  }
}

int ShoppingCardRecordDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(dataList.size());
}

std::shared_ptr<ui::TableViewCell> ShoppingCardRecordDetailViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "cellIdentifier";
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  // The selection style is set only on a new cell, since a reused one keeps it; the texts are
  // written each time because a reused cell still shows another row's.
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  // A row past the end of the records gets its cell back without new texts, which avoids indexing
  // outside the array.
  if (indexPath.row < static_cast<int>(dataList.size())) {
    const platform::Value& card = dataList[static_cast<std::size_t>(indexPath.row)];
    // Number and password share the main line: "123" and "456" give "卡号:123   密码:456", with the
    // expiry below.
    cell->textLabel()->setText(
        platform::format("卡号:%@   密码:%@", recordText(card, "cardno"), recordText(card, "cardpws")));
    cell->detailTextLabel()->setText(platform::format("有效期:%@", recordText(card, "expiretime")));
  }
  return cell;
}
