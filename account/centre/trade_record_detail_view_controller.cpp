/*
 * Turns one transaction record into a two-column table. setDetailDic flattens the record into
 * title and content pairs in listArray, and the table callbacks read only those pairs, so the
 * record is not needed afterwards. The title does double duty: it is the text on the left and also
 * what isMoneyRow tests to choose how the value is formatted.
 */
#include "account/centre/trade_record_detail_view_controller.h"

#include "account/centre/trade_list_cell.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"

using platform::Value;

namespace {

constexpr const char* kTradeDetailCellId = "TradeDetailCell";

// The money rows: the fee and every row whose title holds "额".
bool isMoneyRow(const std::string& title) {
  // "交易金额" and "账户余额" match through "额"; "手续费" lacks that character and is named outright. A new
  // row whose title contains "额" is formatted as money too.
  return title == "手续费" || title.find("额") != std::string::npos;
}

}  // namespace

TradeRecordDetailViewController::TradeRecordDetailViewController()
    : OrinViewController("TradeRecordDetailViewController") {
  declareOutlet("tableView", tableView);
}

void TradeRecordDetailViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("交易详情");
  initBackTitle(*this, "back");
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView->setTableFooterView(footer);
}

// Rows are appended to whatever listArray already holds, so a single call on a fresh screen gives
// eleven rows in the order written here.
void TradeRecordDetailViewController::setDetailDic(const Value& record) {
  auto row = [this, &record](const char* title, const char* key) {
    listArray.push_back({{"title", title}, {"content", platform::stringOf(record, key)}});
  };
  row("交易名称", "transName");
  row("交易状态", "status");
  row("付款账户", "mobileno");
  row("支付账号", "account");
  row("支付方式", "payType");
  row("收款账户", "mobileno2");
  row("收款账号", "account2");
  row("交易金额", "bizAmount");
  row("手续费", "fee");
  row("账户余额", "balance");
  listArray.push_back({{"title", "交易时间"}, {"content", trade_text::moment(record)}});
  // Without a loaded interface there is no table yet; the rows then wait in listArray until the
  // table first asks for them.
  if (tableView) tableView->reloadData();
}

int TradeRecordDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> TradeRecordDetailViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kTradeDetailCellId);
  if (!cell)
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kTradeDetailCellId);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  cell->textLabel()->setFont(ui::Font::system(14));
  cell->detailTextLabel()->setFont(ui::Font::system(14));
  const Value& entry = listArray[static_cast<std::size_t>(indexPath.row)];
  const std::string title = platform::stringOf(entry, "title");
  const std::string content = platform::stringOf(entry, "content");
  cell->textLabel()->setText(title);
  if (isMoneyRow(title)) {
    cell->detailTextLabel()->setText("￥" + trade_text::yuan(content) + "元");
    // Set in both branches because a reused cell may come from a row of the other kind and would
    // keep that row's line count.
    cell->detailTextLabel()->setNumberOfLines(1);
  } else {
    cell->detailTextLabel()->setText(content);
    cell->detailTextLabel()->setNumberOfLines(2);
  }
  return cell;
}
