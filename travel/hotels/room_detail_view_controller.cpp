/*
 * Runs a hotel booking form on two pieces of state: roomDic, which is only read once set, and
 * roomerListArray, whose length is at once the room count, the row count of section 1 and a factor
 * of the total. viewDidLoad fills in the defaults before the table gets its data source. The
 * stepper, the text entry screen and the contact picker then change the list or the contact and
 * refresh just the views concerned. rightAction checks the form and calls submitAction; the answer
 * comes through requestFinished to handelQKHotelOrderPub, which leaves the screen or keeps it
 * open.
 */
#include "travel/hotels/room_detail_view_controller.h"

#include <cmath>

#include "app/device/nv_pick_contacts_info.h"
#include "app/screens/msg_help.h"
#include "app/widgets/ns_string_valide.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/models/wire_fields.h"
#include "server/models/yuan_amount.h"
#include "server/py_conn.h"
#include "travel/common/detail_text_view_controller.h"
#include "travel/hotels/hotel_cells.h"
#include "travel/hotels/hotel_detail_view_controller.h"

namespace {

constexpr const char* kRoomHeadCellId = "HeadTableViewCell";
// Section 0 has rows 0 to 6. These three constants and the switch in
// tableViewCellForRowAtIndexPath must change together, since taps are told apart by row number
// alone.
constexpr int kRoomRows = 7;
constexpr int kOfferRow = 3;
constexpr int kContactRow = 6;

// Decides both the header's height and whether it gets a picture, so the two agree. A null
// "PicUrl" counts as no picture.
bool roomHasPicture(const platform::Value& room) {
  const platform::Value* picture = platform::member(room, "PicUrl");
  return picture && !picture->is_null();
}

}  // namespace

RoomDetailViewController::RoomDetailViewController(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("tableView", tableView);
  declareOutlet("orderView", orderView);
  declareOutlet("priceLabel", priceLabel);
  declareOutlet("roomStepper", roomStepper);
  declareAction("changeNumber:", &RoomDetailViewController::changeNumber);
}

// For display only: submitAction sends the name and the number as separate fields.
std::string RoomDetailViewController::contactName() const {
  return platform::format("%@|%@", contactPersonName, contactMobileNo);
}

void RoomDetailViewController::setContactName(std::string name, std::string mobile) {
  contactPersonName = std::move(name);
  contactMobileNo = std::move(mobile);
}

void RoomDetailViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The button hangs on this screen's own navigation item, so a strong capture would make the
  // screen keep itself alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "预订", ui::BarButtonItemStyle::Plain, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<RoomDetailViewController>(weak.lock())) self->rightAction();
      }));
  // One unnamed guest, matching the stepper's starting value of 1. This must come before
  // showTotal, which would multiply by zero rooms with an empty list.
  roomerListArray = {""};
  if (roomStepper) {
    roomStepper->setMinimumValue(1);
    roomStepper->setValue(1);
  }
  showTotal();
  // The user is the contact until another is picked; a session without a
  // real name gives an empty name, which the checks then ask for.
  setContactName(ModelUserInfo::valueOfUserInfoDicForKey("realName").value_or(""),
                 ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""));
  // The guest section's header, laid out with the screen.
  if (orderView) orderView->removeFromSuperview();
  if (!tableView) return;
  auto self = std::static_pointer_cast<RoomDetailViewController>(shared_from_this());
  // Attached last, when the guest list and the contact that the rows read are already filled in.
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

// Once the outlets are dropped, code that still runs, such as a late contact pick, relies on its
// null tests before touching a view.
void RoomDetailViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
  orderView.reset();
  priceLabel.reset();
  roomStepper.reset();
}

// Gives the chosen room, or a shared empty object when "Room" is missing or not an object, so
// callers can read fields without a test of their own. The reference points into roomDic, so don't
// keep it across a change of roomDic.
const platform::Value& RoomDetailViewController::room() const {
  static const platform::Value kNoRoom = platform::Value::object();
  const platform::Value* chosen = platform::member(roomDic, "Room");
  return chosen && chosen->is_object() ? *chosen : kNoRoom;
}

int RoomDetailViewController::dayCount(const std::string& startDate, const std::string& endDate) {
  auto start = platform::parseDate(startDate, "yyyy-MM-dd");
  auto end = platform::parseDate(endDate, "yyyy-MM-dd");
  if (!start || !end) return 0;
  // From "2024-05-01" to "2024-05-03" is 172800 seconds, so 2 nights. Rounding up keeps a 23-hour
  // day, as at a clock change, at 1 night where truncation would give 0.
  return static_cast<int>(std::ceil((*end - *start) / 86400));
}

int RoomDetailViewController::nights() const {
  return dayCount(platform::stringOf(roomDic, "startDate"), platform::stringOf(roomDic, "endDate"));
}

// A missing price and an unreadable one both give nothing. rightAction refuses the booking on
// that, while totalFen counts it as 0.
std::optional<std::int64_t> RoomDetailViewController::roomPriceFen() const {
  const platform::Value* price = platform::member(room(), "TotalPrice");
  return price ? fenFromYuanText(platform::textOf(*price)) : std::nullopt;
}

std::int64_t RoomDetailViewController::totalFen() const {
  // Whole fen keep the sum exact: 288.50 yuan is 28850 fen, and for 2 rooms and 3 nights that
  // makes 173100 fen, or 1731 yuan. A stay with an unreadable date has 0 nights and so a total of
  // 0.
  return roomPriceFen().value_or(0) * static_cast<std::int64_t>(roomerListArray.size()) * nights();
}

// Call this after every change in the length of roomerListArray. A changed guest name doesn't
// affect it.
void RoomDetailViewController::showTotal() {
  if (!priceLabel) return;
  priceLabel->setText(platform::format("总价：%@元 共%d间", yuanTextOfFen(totalFen()),
                                       static_cast<int>(roomerListArray.size())));
}

// ---- Table ----

int RoomDetailViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int RoomDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // Read live from the list, so the list has to change before the table is told of inserted or
  // deleted rows.
  return section == 0 ? kRoomRows : static_cast<int>(roomerListArray.size());
}

std::optional<double> RoomDetailViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                 const ui::IndexPath&) {
  return 44;
}

std::optional<double> RoomDetailViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
  if (section == 1) return 44;
  // Without a picture the header is only a gap of 10 points; the 44 points of section 1 hold
  // orderView.
  return roomHasPicture(room()) ? 105 : 10;
}

std::optional<double> RoomDetailViewController::tableViewHeightForFooterInSection(ui::TableView&, int) { return 10; }

std::shared_ptr<ui::View> RoomDetailViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                                    int section) {
  if (section == 1) return orderView;
  // A reused header comes back as it was first filled. That fits because the room is set before
  // the push; a later change of roomDic would not show in it.
  if (auto reused = table.dequeueReusableCellWithIdentifier(kRoomHeadCellId)) return reused;
  auto header = LayoutCell::fromLayout<HeadTableViewCell>(kRoomHeadCellId);
  if (!header) return nullptr;
  header->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // Stays an empty array when there is no picture, so addImageView gets an array in both cases.
  platform::Value pictures = platform::Value::array();
  if (roomHasPicture(room())) pictures.push_back(room()["PicUrl"]);
  header->addImageView(pictures);
  if (header->hotelNameLabel) header->hotelNameLabel->setText("");
  return header;
}

std::shared_ptr<ui::TableViewCell> RoomDetailViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = hotelTextCell(table);
  if (indexPath.section == 1) {
    cell->textLabel()->setText(platform::format("房客姓名%d", indexPath.row + 1));
    // The row count comes from this same list, so the index is in range; at() would throw if the
    // table and the list ever disagreed.
    cell->detailTextLabel()->setText(roomerListArray.at(static_cast<std::size_t>(indexPath.row)));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  const platform::Value& chosen = room();
  std::string title;
  std::string detail;
  switch (indexPath.row) {
    case 0:
      title = "房型";
      detail = hotelFieldText(chosen, "RoomTypeName");
      break;
    case 1:
      title = "价格";
      detail = platform::format("￥%@元/间", hotelFieldText(chosen, "TotalPrice"));
      break;
    case 2:
      title = "房型描述";
      detail = hotelFieldText(chosen, "Description");
      break;
    case kOfferRow:
      title = "优惠";
      detail = hotelFieldText(chosen, "GiftDescription");
      break;
    case 4:
      title = "入住日期";
      detail = hotelFieldText(roomDic, "startDate");
      break;
    case 5:
      title = "离开日期";
      detail = hotelFieldText(roomDic, "endDate");
      break;
    // Rows 0 to 5 have their own cases, which leaves the contact row, 6.
    default:
      title = "联系人";
      detail = contactName();
      break;
  }
  cell->textLabel()->setText(title);
  cell->detailTextLabel()->setText(detail);
  if (indexPath.row == kOfferRow || indexPath.row == kContactRow)
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void RoomDetailViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    openGuestEditor(indexPath.row);
    return;
  }
  if (indexPath.section != 0) return;
  if (indexPath.row == kContactRow) {
    pickAbClick();
    return;
  }
  if (indexPath.row != kOfferRow) return;
  // The viewer gets its texts from the cell itself, so it shows what the row shows. With no cell
  // for the row or no navigation controller, the tap does nothing.
  auto cell = table.cellForRowAtIndexPath(indexPath);
  auto nav = navigationController();
  if (!cell || !nav) return;
  auto viewer = std::make_shared<DetailTextViewController>();
  viewer->setTitle(cell->textLabel()->text());
  viewer->setContentText(cell->detailTextLabel()->text());
  nav->pushViewController(viewer, true);
}

// ---- Guests, rooms and the contact ----

void RoomDetailViewController::openGuestEditor(int row) {
  auto nav = navigationController();
  if (!nav || row < 0 || row >= static_cast<int>(roomerListArray.size())) return;
  auto entry = std::make_shared<TextEditViewController>(TextEditViewController::kNibName);
  entry->setDelegate(std::static_pointer_cast<RoomDetailViewController>(shared_from_this()));
  // The tag carries the guest's index to the entry screen and back; textEditViewController reads
  // it to know which name to replace.
  entry->view()->setTag(row);
  nav->pushViewController(entry, true);
}

void RoomDetailViewController::textEditViewController(TextEditViewController& entry, const std::string& text) {
  const int row = entry.view()->tag();
  // A row outside the list drops the text, but the entry screen is popped either way. Only section
  // 1 is reloaded, as a new name changes neither the count nor the price.
  if (row >= 0 && row < static_cast<int>(roomerListArray.size())) {
    roomerListArray[static_cast<std::size_t>(row)] = text;
    if (tableView) tableView->reloadSections({1}, ui::TableViewRowAnimation::None);
  }
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

void RoomDetailViewController::textEditViewControllerDidCancel(TextEditViewController& entry) {
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

void RoomDetailViewController::changeNumber(ui::Control& sender) {
  auto* stepper = dynamic_cast<ui::Stepper*>(&sender);
  if (!stepper) return;
  // One row a room, at least one: follow the control whatever its step.
  const auto wanted = static_cast<std::size_t>(std::max(1.0, stepper->value()));
  // The list grows first and the row follows, one at a time, so the table's row count matches the
  // list at each insertion. Going from 1 to 3 rooms inserts rows 1 and 2.
  while (roomerListArray.size() < wanted) {
    const int row = static_cast<int>(roomerListArray.size());
    roomerListArray.emplace_back();
    if (tableView) tableView->insertRowsAtIndexPaths({ui::IndexPath::forRow(row, 1)});
  }
  // Rooms go from the end, along with any name typed there. After the pop the new size is the
  // index of the removed row: going from 3 to 2 deletes row 2.
  while (roomerListArray.size() > wanted) {
    roomerListArray.pop_back();
    const int row = static_cast<int>(roomerListArray.size());
    if (tableView) tableView->deleteRowsAtIndexPaths({ui::IndexPath::forRow(row, 1)});
  }
  showTotal();
}

void RoomDetailViewController::pickAbClick() {
  // Held in a member because the pick finishes after this method has returned; a local would be
  // gone by then.
  contactsPicker_ = std::make_shared<NVPickContactsInfo>();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  contactsPicker_->pickContactsPhone([weak](const std::string& name, const std::string& phone) {
    auto self = std::static_pointer_cast<RoomDetailViewController>(weak.lock());
    if (!self) return;
    self->contactsPicker_.reset();
    // Without a number the former contact stays, name included.
    if (phone.empty()) return;
    self->setContactName(name, phone);
    if (!self->tableView) return;
    // Only a cell on screen needs new text; otherwise the row reads contactName() when it is next
    // built.
    if (auto cell = self->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(kContactRow, 0)))
      cell->detailTextLabel()->setText(self->contactName());
  });
}

// ---- The booking ----

void RoomDetailViewController::rightAction() {
  // Holds the first failure only, since each later check runs just while it is empty. The user
  // therefore sees one message at a time, in the order contact name, mobile number, guests,
  // separators, price.
  std::optional<std::string> problem;
  if (contactPersonName.empty()) {
    problem = "请选择联系人姓名";
  } else if (contactMobileNo.empty() || !isPhoneNumberString(contactMobileNo)) {
    problem = "请选择正确的联系人手机号";
  } else {
    for (std::size_t i = 0; i < roomerListArray.size() && !problem; ++i) {
      // A name of nothing but spaces counts as missing. The message counts from 1 like the row
      // titles: a blank roomerListArray[1] asks for guest 2.
      if (platform::text::trim(roomerListArray[i]).empty())
        problem = platform::format("请输入房客%d姓名", static_cast<int>(i + 1));
    }
  }
  // The joined texts are thrown away here; only whether joining works matters. A separator inside
  // a name would make one field look like two to whoever splits the text.
  if (!problem && (!joinWireFields(roomerListArray, "|", "^") ||
                   !joinWireFields({contactPersonName, contactMobileNo}, "|", "^")))
    problem = kSeparatorInField;
  // Must stop the booking here, because totalFen would otherwise put an unreadable price into the
  // request as 0.
  if (!problem && !roomPriceFen()) problem = kBadPrice;
  if (problem) {
    showErrorMsg(*problem);
    return;
  }
  submitAction();
}

void RoomDetailViewController::submitAction() {
  // When this returns true, nothing is sent and the form stays as it is.
  if (ModelTradeControl::skipByRequest(kBookingGate)) return;
  // Joined again because submitAction is public and may be called without rightAction's checks; it
  // then returns without a message.
  auto guests = joinWireFields(roomerListArray, "|", "^");
  if (!guests) return;
  const platform::Value& chosen = room();
  const std::string startDate = platform::stringOf(roomDic, "startDate");
  const std::string endDate = platform::stringOf(roomDic, "endDate");
  // "cmobile" is the signed-in user's number, while "connectormobile" is the chosen contact's. The
  // room count, guest names and total all come from the same list at this moment, so they agree
  // with each other. The stay's two dates also serve as the earliest and latest arrival times.
  PyConn::AsyncRequest(std::static_pointer_cast<RoomDetailViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction},
                        {"cmobile", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
                        {"hotelid", hotelFieldText(roomDic, "HotelId")},
                        {"hotelname", hotelFieldText(roomDic, "HotelName")},
                        {"roomtypeid", hotelFieldText(chosen, "RoomTypeId")},
                        {"roomtypename", hotelFieldText(chosen, "RoomTypeName")},
                        {"rateplanid", hotelFieldText(chosen, "RatePlanId")},
                        {"arrivedate", startDate},
                        {"leavedate", endDate},
                        {"arrivetimeearly", startDate},
                        {"arrivetimelate", endDate},
                        {"roomcount", std::to_string(roomerListArray.size())},
                        {"guestnames", *guests},
                        {"connectormobile", contactMobileNo},
                        {"connectorname", contactPersonName},
                        {"totalprice", yuanTextOfFen(totalFen())},
                        {"obj_loading", "提交中,请稍等"}});
}

void RoomDetailViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer carrying another application name is ignored.
  if (platform::stringOf(*answer, "application") == kAction) handelQKHotelOrderPub(*answer);
}

void RoomDetailViewController::handelQKHotelOrderPub(const platform::Value& answer) {
  // Two codes are read in turn: respCode must be "0000" before RESULT counts, and a RESULT of 0
  // means the booking was made. A refusal at the first step keeps the form and its entries.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  const platform::Value* bean = platform::member(answer, "resultBean");
  const platform::Value noBean = platform::Value::object();
  if (platform::intOf(bean ? *bean : noBean, "RESULT") == 0) {
    goBack();
    showErrorMsg("预订成功");
    return;
  }
  MsgHelp::alertTitle("提示", platform::stringOf(*bean, "MSG"));
}
