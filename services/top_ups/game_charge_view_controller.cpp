/*
 * Shows the top-up catalogue as a two-level list, with one class serving both levels: isGameList
 * decides which request is sent, which subtitle a row shows and what a tap opens. isGameList and
 * cardId have to be set before the view loads, because viewDidLoad picks the request from them.
 * The answer arrives in requestFinished, which replaces listArray and reloads the table. Tapping a
 * group pushes a second instance of this class with the group's cardid, and tapping a product
 * pushes the form with the whole row.
 */
#include "services/top_ups/game_charge_view_controller.h"

#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "services/record_text.h"
#include "services/top_ups/game_detail_view_controller.h"

GameChargeViewController::GameChargeViewController() : OrinViewController("GameChargeViewController") {
  declareOutlet("tableView", tableView);
}

void GameChargeViewController::viewDidLoad() {
  setTitle("游戏列表");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("gameCharge");
  listArray = platform::Value::array();
  // shared_from_this needs the screen to be owned by a shared_ptr already, which is why the
  // screens here are built with make_shared.
  auto self = std::static_pointer_cast<GameChargeViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  if (isGameList) {
    requestGameList();
  } else {
    requestGameTypes();
  }
}

void GameChargeViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

void GameChargeViewController::requestGameTypes() {
  // When the switch says skip, nothing is sent and the table stays on the empty array set in
  // viewDidLoad.
  if (ModelTradeControl::skipByRequest("gamerecharge.Req_1111111111_1111111111")) return;
  PyConn::AsyncRequest(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kGroupsAction}, {"obj_loading", "正在查询,请稍候..."}});
}

void GameChargeViewController::requestGameList() {
  if (ModelTradeControl::skipByRequest("gamerechargesmallquery.Req_1111111111_1111111111")) return;
  PyConn::AsyncRequest(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kProductsAction}, {"cardid", cardId}, {"obj_loading", "正在查询,请稍候..."}});
}

void GameChargeViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // There are two levels of status: respCode "00" covers the payment server's answer, and retcode
  // inside `data` covers the game service's. A failure at this level returns early and leaves the
  // rows as they were.
  if (platform::stringOf(*answer, "respCode") != "00") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  if (action != kGroupsAction && action != kProductsAction) return;
  // The game service's answer is the JSON text under `data`; anything but
  // a served list ("retcode" "1") empties the rows.
  listArray = platform::Value::array();
  // `data` is a string that holds JSON, so it is parsed a second time. With
  // {"retcode":"1","ret_cardinfos":{"list":[a,b]}} the table gets two rows; a missing or mistyped
  // step on that path gives none.
  auto data = platform::parseJson(platform::stringOf(*answer, "data"));
  if (data && data->is_object() && platform::stringOf(*data, "retcode") == "1") {
    const platform::Value* infos = platform::member(*data, "ret_cardinfos");
    const platform::Value* list = infos ? platform::member(*infos, "list") : nullptr;
    if (list && list->is_array()) listArray = *list;
  }
  // viewDidUnload releases the table, so an answer that comes after it only updates listArray.
  if (tableView) tableView->reloadData();
}

int GameChargeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> GameChargeViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "GameCell";
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    cell->textLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setFont(ui::Font::system(12));
  }
  if (indexPath.row < static_cast<int>(listArray.size())) {
    const platform::Value& row = listArray[static_cast<std::size_t>(indexPath.row)];
    cell->textLabel()->setText(recordText(row, "cardname"));
    cell->detailTextLabel()->setText(recordText(row, isGameList ? "othername" : "proare"));
  }
  return cell;
}

void GameChargeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  const platform::Value& row = listArray[static_cast<std::size_t>(indexPath.row)];
  auto nav = navigationController();
  if (!nav) return;
  if (isGameList) {
    auto form = std::make_shared<GameDetailViewController>();
    form->gameDetailDic = row;
    nav->pushViewController(form, true);
  } else {
    auto products = std::make_shared<GameChargeViewController>();
    // Both fields are set before the push, since the new screen reads them as it loads.
    products->cardId = platform::stringOf(row, "cardid");
    products->isGameList = true;
    nav->pushViewController(products, true);
  }
}
