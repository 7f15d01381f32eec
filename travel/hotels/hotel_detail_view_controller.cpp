/*
 * Loads one hotel from the server and shows it as a two-section table: fixed information rows,
 * then room types. requestHotelDetail sends the query and keeps its arguments, requestFinished
 * filters the answer, and handelQKHotelPub stores it in detailDic and reloads the table. All table
 * methods read detailDic directly, so an empty one means an empty table. Taps push either the text
 * viewer or the room booking, which receives the stay dates saved from the request.
 */
#include "travel/hotels/hotel_detail_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "travel/common/detail_text_view_controller.h"
#include "travel/hotels/hotel_cells.h"
#include "travel/hotels/room_detail_view_controller.h"

namespace {

constexpr const char* kHotelDetailGate = "QKHotelPub.Req_1111111111_1111111111";
constexpr const char* kHeadCellId = "HeadTableViewCell";
constexpr const char* kScoreCellId = "ScoreCell";
constexpr double kHotelHeaderHeight = 105;

// The rows of section 0 after the score: title, field, opens the viewer.
struct HotelDetailRow {
  const char* title;
  const char* field;
  bool opensText;
};
// The order here is the order on screen: entry i is shown in table row i + 1, because row 0 is the
// score. The tap handler does not read opensText but tests row numbers, so a new or moved entry
// needs that range adjusted too.
constexpr HotelDetailRow kHotelDetailRows[] = {
    {"地址", "Address", false},
    {"设施服务", "GeneralAmenities", true},
    {"交通状况", "TrafficAndAroundInformations", true},
    {"酒店介绍", "FeatureInfo", true},
};

}  // namespace

// Font, line count and selection style are set once at creation, since they are the same for all
// rows using this identifier. Callers must set both texts on each use.
std::shared_ptr<ui::TableViewCell> hotelTextCell(ui::TableView& tableView) {
  static const std::string kCellId = "cellId";
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setFont(ui::Font::system(12));
    cell->detailTextLabel()->setNumberOfLines(2);
  }
  // Reset on reuse as well: a cell that last showed a room carries a disclosure arrow, which would
  // otherwise appear on the address row.
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  return cell;
}

HotelDetailViewController::HotelDetailViewController(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("tableView", tableView);
  declareOutlet("callBtn", callBtn);
  declareAction("callBtnAction:", &HotelDetailViewController::callBtnAction);
}

// Needs the controller to be owned by a shared_ptr already, because of shared_from_this(). It
// empties detailDic, so an answer stored before the view loads would be lost; the hotel list
// therefore pushes this screen before asking for data.
void HotelDetailViewController::viewDidLoad() {
  setTitle("酒店详情");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  detailDic = platform::Value::object();
  if (!tableView) return;
  auto self = std::static_pointer_cast<HotelDetailViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

// Both outlets are null after this, so an answer arriving later is still stored but skips the
// button and the table. detailDic and argDics are left alone.
void HotelDetailViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
  callBtn.reset();
}

std::string HotelDetailViewController::starMsg(const std::string& starCode) {
  return HotelTableViewCell::starMsg(starCode);
}

// When the gate says to skip, nothing is sent and argDics keeps its former value. Otherwise args
// is saved, because the booking screen needs the same startDate and endDate later and the answer
// is not relied on for them.
void HotelDetailViewController::requestHotelDetail(const platform::Value& args) {
  if (ModelTradeControl::skipByRequest(kHotelDetailGate)) return;
  argDics = args;
  PyConn::AsyncRequest(std::static_pointer_cast<HotelDetailViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction},
                        {"hotelid", hotelFieldText(args, "HotelId")},
                        {"checkindate", hotelFieldText(args, "startDate")},
                        {"checkoutdate", hotelFieldText(args, "endDate")},
                        {"obj_loading", "加载中,请稍等"}});
}

// An answer that cannot be parsed is reported as a network error. One that parses but names
// another application is ignored silently.
void HotelDetailViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == kAction) handelQKHotelPub(*answer);
}

// Success takes three things: respCode "0000", a resultBean, and RESULT 0 in it. On failure
// detailDic and the table stay as they were.
void HotelDetailViewController::handelQKHotelPub(const platform::Value& answer) {
  const platform::Value* bean = platform::member(answer, "resultBean");
  const bool served = platform::stringOf(answer, "respCode") == "0000";
  // The order of the tests matters: bean is dereferenced only after the null check. With respCode
  // "0000" and RESULT 1 the user sees the bean's MSG; with any other respCode, or without a bean,
  // the outer respDesc.
  if (!served || !bean || platform::intOf(*bean, "RESULT") != 0) {
    showErrorMsg(served && bean ? platform::stringOf(*bean, "MSG") : platform::stringOf(answer, "respDesc"));
    return;
  }
  const platform::Value* data = platform::member(*bean, "DATA");
  // DATA that is missing or not an object becomes an empty object, which gives zero sections after
  // the reload instead of rows full of "(null)".
  detailDic = data && data->is_object() ? *data : platform::Value::object();
  if (callBtn) callBtn->setTitle(platform::format("预订电话:%@", hotelFieldText(detailDic, "Phone")));
  if (tableView) tableView->reloadData();
}

void HotelDetailViewController::callBtnAction(ui::Control&) {
  ui::Application::shared()->openURL(platform::format("telprompt:%@", hotelFieldText(detailDic, "Phone")));
}

// Returns a reference, so the fallback is a static array that outlives the call. A reference into
// detailDic must not be kept across a new answer, which replaces that value. Callers can take
// size() without checking whether Rooms exists or is an array.
const platform::Value& HotelDetailViewController::rooms() const {
  static const platform::Value kNoRooms = platform::Value::array();
  const platform::Value* list = platform::member(detailDic, "Rooms");
  return list && list->is_array() ? *list : kNoRooms;
}

// ---- Table ----

int HotelDetailViewController::numberOfSectionsInTableView(ui::TableView&) { return detailDic.empty() ? 0 : 2; }

// Section 0 has 1 + 4 = 5 rows: the score and the four entries of kHotelDetailRows.
int HotelDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  if (section == 0) return 1 + static_cast<int>(std::size(kHotelDetailRows));
  return static_cast<int>(rooms().size());
}

// Section 0 gets an empty title because its header is the picture view; section 1 has no header
// view and uses this text.
std::optional<std::string> HotelDetailViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
  return section == 1 ? "房型" : "";
}

std::optional<double> HotelDetailViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath&) {
  return 44;
}

std::optional<double> HotelDetailViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
  return section == 0 ? kHotelHeaderHeight : 44;
}

std::optional<double> HotelDetailViewController::tableViewHeightForFooterInSection(ui::TableView&, int) { return 1; }

// The header is a table cell used as a view, so it is drawn from the same reuse pool as the rows,
// under its own identifier.
std::shared_ptr<ui::View> HotelDetailViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                                     int section) {
  if (section != 0) return nullptr;
  if (auto reused = table.dequeueReusableCellWithIdentifier(kHeadCellId)) return reused;
  auto header = LayoutCell::fromLayout<HeadTableViewCell>(kHeadCellId);
  if (!header) return nullptr;
  header->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const platform::Value* pictures = platform::member(detailDic, "PicUrls");
  // Without PicUrls the strip is still added, with no pictures in it.
  header->addImageView(pictures ? *pictures : platform::Value::array());
  if (header->hotelNameLabel) header->hotelNameLabel->setText(hotelFieldText(detailDic, "HotelName"));
  return header;
}

std::shared_ptr<ui::TableViewCell> HotelDetailViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  if (indexPath.section == 0 && indexPath.row == 0) {
    // The cast gives null both for an empty pool and for a cell of another class; either way a new
    // one is loaded from its interface file.
    auto score = std::dynamic_pointer_cast<ScoreCell>(table.dequeueReusableCellWithIdentifier(kScoreCellId));
    if (!score) score = LayoutCell::fromLayout<ScoreCell>(kScoreCellId);
    // The table still gets a cell, though a blank one, when the interface file yields nothing.
    if (!score) return std::make_shared<ui::TableViewCell>();
    score->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (score->scoreLabel) score->scoreLabel->setText(hotelFieldText(detailDic, "Rating"));
    // With 12 good and 1 bad comments and Star 5 the text is "分 好评:12条  差评:1条  五星级". The class
    // comes from "Star" here, while the hotel list reads "StarCode".
    if (score->commontLabel)
      score->commontLabel->setText(platform::format("分 好评:%@条  差评:%@条  %@",
                                                    hotelFieldText(detailDic, "GoodCommentCount"),
                                                    hotelFieldText(detailDic, "BadCommentCount"),
                                                    starMsg(hotelFieldText(detailDic, "Star"))));
    return score;
  }
  auto cell = hotelTextCell(table);
  if (indexPath.section == 0) {
    // Row 1 maps to entry 0, the address. Row 0 has already returned above, so the index cannot go
    // below zero.
    const HotelDetailRow& row = kHotelDetailRows[static_cast<std::size_t>(indexPath.row - 1)];
    cell->textLabel()->setText(row.title);
    cell->detailTextLabel()->setText(hotelFieldText(detailDic, row.field));
    if (row.opensText) cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  // Not range-checked: the row is valid because the row count of section 1 is rooms().size() over
  // the same detailDic.
  const platform::Value& room = rooms()[static_cast<std::size_t>(indexPath.row)];
  cell->textLabel()->setText(hotelFieldText(room, "RoomTypeName"));
  cell->detailTextLabel()->setText(platform::format("约￥%@元", hotelFieldText(room, "AveragePrice")));
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void HotelDetailViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& indexPath) {
  auto nav = navigationController();
  if (!nav) return;
  if (indexPath.section == 0) {
    // Lets through rows 2 to 4, the ones whose entries have opensText set; row 0 is the score and
    // row 1 the address.
    if (indexPath.row < 2 || indexPath.row > static_cast<int>(std::size(kHotelDetailRows))) return;
    auto cell = table.cellForRowAtIndexPath(indexPath);
    if (!cell) return;
    auto viewer = std::make_shared<DetailTextViewController>();
    // The viewer takes its texts from the cell itself. The detail label holds the full text even
    // though it displays at most two lines of it.
    viewer->setTitle(cell->textLabel()->text());
    viewer->setContentText(cell->detailTextLabel()->text());
    nav->pushViewController(viewer, true);
    return;
  }
  if (indexPath.section != 1 || indexPath.row < 0 || indexPath.row >= static_cast<int>(rooms().size())) return;
  const platform::Value& room = rooms()[static_cast<std::size_t>(indexPath.row)];
  platform::Value roomDic = detailDic;
  // The booking gets the hotel's own fields with the full room list replaced by the one tapped
  // room under "Room", plus the stay dates, which come from the request.
  roomDic.erase("Rooms");
  roomDic["Room"] = room;
  roomDic["startDate"] = platform::stringOf(argDics, "startDate");
  roomDic["endDate"] = platform::stringOf(argDics, "endDate");
  auto booking = std::make_shared<RoomDetailViewController>();
  booking->setRoomDic(roomDic);
  booking->setTitle(hotelFieldText(room, "RoomTypeName"));
  nav->pushViewController(booking, true);
}
