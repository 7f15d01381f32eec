/*
 * Lists the branches of a chosen bank and city page by page and hands the tapped one back to the
 * opener. Searches and drags both go through requestBankList, which either sends a page or, while
 * one is out, remembers the new search. Each answer or failure passes through pageCameBack first,
 * which frees the slot, sends a remembered search and tells whether the rows still belong to the
 * current one. The generation counters carry that decision.
 */
#include "account/bank/bank_branch_select_view_controller.h"

#include "account/account_navigation.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

namespace {
constexpr const char* kBranchChooserCellId = "BankBranchSelectCell";
constexpr const char* kBranchGate = "GetBankBranch.Req_1111111111_1111111111";
constexpr platform::TimeInterval kBranchChooserLeaveSeconds = 1.0;
}  // namespace

BankBranchSelectViewController::BankBranchSelectViewController()
    : OrinViewController("BankBranchSelectViewController") {
  declareOutlet("searchBar", searchBar);
  declareOutlet("mainTable", mainTable);
}

void BankBranchSelectViewController::viewDidLoad() {
  setTitle("选择支行");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  auto self = std::static_pointer_cast<BankBranchSelectViewController>(shared_from_this());
  mainTable->setDataSource(self);
  mainTable->setDelegate(self);
  searchBar->setDelegate(self);
  searchBar->setText("");
  // Starts as an empty array, as the row count and the appending of pages both work on an array.
  tableData = platform::Value::array();
}

void BankBranchSelectViewController::viewDidAppear(bool animated) {
  OrinViewController::viewDidAppear(animated);
  // The first missing choice is named, in the order province, city, bank; with all three empty the
  // message asks for the province.
  const char* missing = provinceId.empty() ? "请先选择省份"
                        : cityId.empty()   ? "请先选择城市"
                        : bankId.empty()   ? "请先选择银行"
                                           : nullptr;
  if (!missing) {
    // Runs on each appearance, so coming back to this screen starts the list again from offset 0
    // with the text in the search field.
    requestBankList(searchBar->text(), 0);
    return;
  }
  showErrorMsg(missing);
  // The delay leaves time to read the message. If the person has gone back meanwhile, the step is
  // dropped; otherwise back() would pop a different screen.
  performWhileOnStack(shared_from_this(), kBranchChooserLeaveSeconds,
                      [](ui::ViewController& screen) { static_cast<BankBranchSelectViewController&>(screen).back(); });
}

void BankBranchSelectViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // The outlets may be gone when a late answer arrives, which is why mainTable is tested before
  // each reload and searchBar before its text is read after a drag.
  searchBar.reset();
  mainTable.reset();
  tableData = platform::Value::array();
}

void BankBranchSelectViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  bar.resignFirstResponder();
  bar.setShowsCancelButton(false);
  requestBankList(bar.text(), 0);
}

void BankBranchSelectViewController::back() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void BankBranchSelectViewController::requestBankList(const std::string& condition, int offset) {
  // Tested before anything is changed, so a skipped search leaves the present list as it is.
  if (ModelTradeControl::skipByRequest(kBranchGate)) return;
  if (offset == 0) {
    tableData = platform::Value::array();
    pageEnd = false;
    // Marks a page still out as outdated. Example: "A" is out with generation 1 and "B" is
    // searched, making it 2. When A's page returns, 1 differs from 2, so its rows are dropped and
    // "B" is sent.
    ++generation_;
    if (mainTable) mainTable->reloadData();
  }
  if (isLoad) {
    // The page out is of an older search now: the new one follows it.
    if (offset == 0) waitingSearch_ = condition;
    return;
  }
  sendPage(condition, offset);
}

// Callers make sure that no page is out, since the single pageGeneration_ can describe just one
// request. It is stamped here, at sending, not when the search was asked for.
void BankBranchSelectViewController::sendPage(const std::string& condition, int offset) {
  isLoad = true;
  pageGeneration_ = generation_;
  PyConn::AsyncRequest(std::static_pointer_cast<BankBranchSelectViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "GetBankBranch"},
                        {"bankId", bankId},
                        {"bankProvinceId", provinceId},
                        {"bankCityId", cityId},
                        {"condition", condition},
                        {"offset", std::to_string(offset)},
                        {"obj_loading", "查询中,请稍等"}});
}

bool BankBranchSelectViewController::pageCameBack() {
  isLoad = false;
  // Must be read before sendPage below, which overwrites pageGeneration_ and would make an
  // outdated page look current.
  const bool current = pageGeneration_ == generation_;
  // The exchange empties the slot, so a waiting search is sent once.
  if (auto waiting = std::exchange(waitingSearch_, std::nullopt)) {
    // Its list was emptied when it was asked for; only the request is due.
    if (!ModelTradeControl::skipByRequest(kBranchGate)) sendPage(*waiting, 0);
  }
  return current;
}

// A failed page has to free the slot too; otherwise isLoad would stay true and no further page
// could be sent.
void BankBranchSelectViewController::requestFailed(const std::shared_ptr<net::Request>&) { pageCameBack(); }

void BankBranchSelectViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // Comes before parsing, so the slot is freed even for an unreadable answer, and an outdated page
  // disappears without an error message.
  if (!pageCameBack()) return;
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") != "GetBankBranch") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  handleGetBankBranch(*answer);
}

void BankBranchSelectViewController::handleGetBankBranch(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  // "isLast" is compared as the text "1". Once pageEnd is set, drags ask for nothing more until a
  // new search clears it.
  if (const platform::Value* summary = platform::member(answer, "summary");
      summary && platform::stringOf(*summary, "isLast") == "1")
    pageEnd = true;
  if (const platform::Value* rows = platform::member(answer, "resultBean"); rows && rows->is_array()) {
    // Rows are added after those already there; requestBankList emptied the list if this is the
    // first page of a search.
    for (const auto& row : *rows) tableData.push_back(row);
  }
  if (mainTable) mainTable->reloadData();
}

void BankBranchSelectViewController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool) {
  std::lock_guard<std::mutex> lock(dragMutex_);
  if (isLoad || pageEnd) return;
  // Measured from the top of the visible part, not its bottom. With a content height of 2000 and
  // an offset of 1600 the distance is 400, below 500, so the next page is asked for.
  if (scrollView.contentSize().height - scrollView.contentOffset().y >= kNextPageDistance) return;
  // The row count serves as the offset: with 20 rows loaded the next page starts at 20. An empty
  // list gives 0, so a drag then repeats the search from the start.
  requestBankList(searchBar ? searchBar->text() : std::string(), static_cast<int>(tableData.size()));
}

int BankBranchSelectViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(tableData.size());
}

std::shared_ptr<ui::TableViewCell> BankBranchSelectViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kBranchChooserCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kBranchChooserCellId);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  // The bound is tested because the list can be emptied by a new search between the table's count
  // and its request for a cell.
  if (indexPath.row < static_cast<int>(tableData.size()))
    cell->textLabel()->setText(platform::stringOf(tableData[static_cast<std::size_t>(indexPath.row)], "bankName"));
  return cell;
}

void BankBranchSelectViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(tableData.size())) return;
  // A copy, so the row handed to the opener does not depend on what happens to tableData.
  const platform::Value branch = tableData[static_cast<std::size_t>(indexPath.row)];
  returnChoiceToOpener<BankBranchSelectDelegate>(
      *this, [&branch](BankBranchSelectDelegate& opener) { opener.setTheBankBranch(branch); });
}
