/*
 * One list screen that serves four kinds of choice, with type selecting the title, the name key
 * and whether a request is sent. Modes 0 and 1 show the rows already placed in data; modes 2 and 3
 * also send postData and replace data with an accepted answer. A tapped row goes to the delegate
 * together with type, and the screen then pops. Since type, data and postData are used on load,
 * they have to be set before that.
 */
#include "account/bank/wd_city_view_controller.h"

#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "server/py_conn.h"

namespace {

constexpr const char* kListChooserCellId = "WDCityCell";

// A type outside 0 to 3 gives null, and viewDidLoad then sets no title.
const char* listChooserTitle(int type) {
  switch (type) {
    case 0:
      return "选择开户行省份";
    case 1:
      return "选择开户行城市";
    case 2:
      return "选择开户行";
    case 3:
      return "选择开户行支行";
    default:
      return nullptr;
  }
}

// Banks and branches share one key. An unknown type gives null, which leaves the row labels empty.
const char* listChooserNameKey(int type) {
  switch (type) {
    case 0:
      return "provinceName";
    case 1:
      return "cityName";
    case 2:
    case 3:
      return "bankName";
    default:
      return nullptr;
  }
}

}  // namespace

WDCityViewController::WDCityViewController() : OrinViewController("WDCityViewController") {
  declareOutlet("listview", listview);
}

void WDCityViewController::viewDidLoad() {
  if (const char* title = listChooserTitle(type)) setTitle(title);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  if (!data.is_array()) data = platform::Value::array();
  auto self = std::static_pointer_cast<WDCityViewController>(shared_from_this());
  listview->setDataSource(self);
  listview->setDelegate(self);
  listview->reloadData();
  // Rows already in data stay on show until an answer is accepted. Without an object in postData
  // nothing is sent.
  if ((type == 2 || type == 3) && postData.is_object()) PyConn::AsyncRequest(self, PyConn::baseUrl(), postData);
}

void WDCityViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // Only the table is dropped; data is kept, so a later load shows the same rows again, which
  // modes 0 and 1 could not fetch here.
  listview.reset();
}

void WDCityViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // The answer's own application name picks the handler, not type; any other name just shows the
  // server's description.
  const std::string action = platform::stringOf(*answer, "application");
  if (action == "GetBankBranch") {
    handleSubBank(*answer);
  } else if (action == "GetBankHeadQuarter") {
    handleBank(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void WDCityViewController::handleSubBank(const platform::Value& answer) { takeRows(answer); }

void WDCityViewController::handleBank(const platform::Value& answer) { takeRows(answer); }

void WDCityViewController::takeRows(const platform::Value& answer) {
  // Two codes must both be "0000": respCode for the whole answer, then resultCode in the first
  // entry of result. If either differs, the current rows stay and a message shows.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  const platform::Value* result = platform::member(answer, "result");
  // The emptiness test comes before the indexing, so a missing or empty result ends as null and
  // counts as a refusal.
  const platform::Value* first = result && result->is_array() && !result->empty() ? &(*result)[0] : nullptr;
  if (!first || platform::stringOf(*first, "resultCode") != "0000") {
    showErrorMsg(first ? platform::stringOf(*first, "message") : std::string());
    return;
  }
  const platform::Value* rows = platform::member(answer, "resultBean");
  // Once both codes pass, the old rows always go: a resultBean of 3 entries gives 3 rows, a
  // missing one gives none.
  data = rows && rows->is_array() ? *rows : platform::Value::array();
  if (listview) listview->reloadData();
}

int WDCityViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(data.size());
}

std::shared_ptr<ui::TableViewCell> WDCityViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kListChooserCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kListChooserCellId);
  const char* key = listChooserNameKey(type);
  const bool known = indexPath.row < static_cast<int>(data.size());
  // The text is set even when there is no name, so a reused cell does not keep an earlier row's
  // text.
  cell->textLabel()->setText(key && known ? platform::stringOf(data[static_cast<std::size_t>(indexPath.row)], key)
                                          : std::string());
  return cell;
}

void WDCityViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(data.size())) return;
  // The listener or the pop may release the last outside hold on this screen, while its members
  // are still needed below.
  auto keepAlive = shared_from_this();
  const platform::Value row = data[static_cast<std::size_t>(indexPath.row)];
  // The listener hears before the pop, so this screen is still on the stack when it runs. The pop
  // follows even without a listener.
  if (auto listener = delegate.lock()) listener->itemDidSelected(row, type);
  if (auto nav = navigationController()) nav->popViewController(true);
}
