/*
 * Shows the bank rows of one server answer in a table and hands the tapped row to the screen below
 * on the navigation stack. Loading the view connects the table and sends the request; the answer
 * replaces tableData and reloads the table. The table callbacks read only tableData, so it must
 * stay an array whose size is the row count.
 */
#include "account/bank/bank_select_view_controller.h"

#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "services/credit_cards/credit_card_cell.h"

namespace {
constexpr const char* kBankChooserCellId = "BankSelectCell";
}

BankSelectViewController::BankSelectViewController() : OrinViewController("BankSelectViewController") {
  declareOutlet("mainTable", mainTable);
}

void BankSelectViewController::viewDidLoad() {
  setTitle("选择银行");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // shared_from_this() needs an object already owned by a shared_ptr, so this wiring belongs here
  // and not in the constructor.
  auto self = std::static_pointer_cast<BankSelectViewController>(shared_from_this());
  mainTable->setDataSource(self);
  mainTable->setDelegate(self);
  apiCheck();
}

void BankSelectViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  mainTable.reset();
  tableData = platform::Value::array();
}

void BankSelectViewController::apiCheck() {
  if (ModelTradeControl::skipByRequest("GetBankHeadQuarter.Req_1111111111_1111111111")) return;
  PyConn::AsyncRequest(std::static_pointer_cast<BankSelectViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", "GetBankHeadQuarter"}, {"token", "0000"}, {"obj_loading", "请稍候..."}});
}

void BankSelectViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer carrying another application name changes nothing and shows no message.
  if (platform::stringOf(*answer, "application") == "GetBankHeadQuarter") handleGetBankHeadQuarter(*answer);
}

void BankSelectViewController::handleGetBankHeadQuarter(const platform::Value& answer) {
  const platform::Value* rows = platform::member(answer, "resultBean");
  tableData = rows && rows->is_array() ? *rows : platform::Value::array();
  // The answer can arrive after viewDidUnload has reset the outlet; the rows are then stored
  // without a reload.
  if (mainTable) mainTable->reloadData();
}

int BankSelectViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(tableData.size());
}

std::shared_ptr<ui::TableViewCell> BankSelectViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kBankChooserCellId);
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kBankChooserCellId);
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
  }
  // Pictures left in the content view by an earlier row go.
  const auto shown = cell->contentView()->subviews();
  // The loop walks its own copy of the subview list, because removeFromSuperview changes the
  // cell's list during the walk.
  for (const auto& view : shown) {
    // The cell's own image view is spared, since the bank's icon is set on it below.
    if (std::dynamic_pointer_cast<ui::ImageView>(view) && view != cell->imageView()) view->removeFromSuperview();
  }
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  if (indexPath.row >= static_cast<int>(tableData.size())) return cell;
  const platform::Value& bank = tableData[static_cast<std::size_t>(indexPath.row)];
  cell->textLabel()->setText(platform::stringOf(bank, "bankName"));
  cell->imageView()->setImage(ui::Image::named(bankIconName(platform::stringOf(bank, "bankId"))));
  return cell;
}

void BankSelectViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  // With 3 rows, indexes 0 to 2 pass; a tap on anything else is dropped and the chooser stays
  // open.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(tableData.size())) return;
  // The row is copied, not referenced, so it stays valid if the opener's handler or the pop leads
  // to tableData being cleared or destroyed.
  const platform::Value bank = tableData[static_cast<std::size_t>(indexPath.row)];
  returnChoiceToOpener<BankSelectDelegate>(*this, [&bank](BankSelectDelegate& opener) { opener.setTheBank(bank); });
}
