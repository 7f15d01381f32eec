/*
 * Runs the booking form for one train: the user chooses a seat, adds or deletes travellers and
 * gives a contact, then submits. trainInfo has to be set before the view loads, because initData
 * fills the labels and the seat list from it. Changes of seat or travellers end in calculatePrice,
 * and changes of travellers also pass through refreshViewFrame, so total and layout follow the
 * lists. Submitting checks the form, goes through the sign-in check and sends the request; a good
 * answer is handed off as an order before goOrderView is called.
 */
#include "travel/trains/train_order_view_controller.h"

#include "app/device/nv_pick_contacts_info.h"
#include "app/widgets/jx_text_field.h"
#include "app/widgets/utils.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/global_info.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/models/order_hand_off.h"
#include "server/models/wire_fields.h"
#include "server/models/yuan_amount.h"
#include "server/py_conn.h"
#include "travel/common/train_passenger_cell.h"

namespace {

constexpr const char* kTrainOrderGate = "SaveTrainOrderInfo.Req_1111111111_1111111111";
constexpr const char* kTrainPassengerPicker = "TrainPassengerViewController";
constexpr double kOrderFormRowHeight = 44;
constexpr std::size_t kContactMobileLength = 11;

// Row texts are measured in the system font of 15 points.
ui::Size orderFormTextSize(const std::string& text) { return ui::measureText(text, ui::Font::system(15)); }

std::shared_ptr<ui::Label> orderFormLabel(const std::string& text, double x, double y) {
  // The frame takes the measured size of the text, so callers give only the top left corner.
  const ui::Size size = orderFormTextSize(text);
  auto label = std::make_shared<ui::Label>(ui::Rect{x, y, size.width, size.height});
  label->setText(text);
  return label;
}

// What a record's value prints as in a row or line: "(null)" when the
// record lacks it.
std::string orderFormRecordText(const platform::Value& record, const char* key) {
  const platform::Value* value = platform::member(record, key);
  return value ? platform::textOf(*value) : std::string("(null)");
}

// The values joined by "|" into one field text; nothing when one holds a
// separator of the travel texts.
std::optional<std::string> trainWireText(const std::vector<std::string>& values) {
  // "^" is refused inside values as well, because passengersText puts it between whole travellers.
  // A name like "A|B" would otherwise shift the fields after it.
  return joinWireFields(values, "|", "^");
}

}  // namespace

TrainOrderViewController::TrainOrderViewController() : OrinViewController("TrainOrderViewController") {
  declareOutlet("trainNoLabel", trainNoLabel);
  declareOutlet("outCityLabel", outCityLabel);
  declareOutlet("arrCityLabel", arrCityLabel);
  declareOutlet("trainDateLabel", trainDateLabel);
  declareOutlet("outTimeLabel", outTimeLabel);
  declareOutlet("arrTimeLabel", arrTimeLabel);
  declareOutlet("seatTableView", seatTableView);
  declareOutlet("passengerAddView", passengerAddView);
  declareOutlet("passengerTableView", passengerTableView);
  declareOutlet("contactView", contactView);
  declareOutlet("contactTableView", contactTableView);
  declareOutlet("scrollView", scrollView);
  declareOutlet("submitView", submitView);
  declareOutlet("passengerLabel", passengerLabel);
  declareOutlet("totalPriceLabel", totalPriceLabel);
  declareAction("submit:", &TrainOrderViewController::submit);
  declareAction("doCheck:", &TrainOrderViewController::doCheck);
  declareAction("radioButtonCheck:", &TrainOrderViewController::radioButtonCheck);
  declareAction("deletePassenger:", &TrainOrderViewController::deletePassenger);
  declareAction("selectContactInfo:", &TrainOrderViewController::selectContactInfo);
}

void TrainOrderViewController::viewDidLoad() {
  setTitle("订单填写");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // Set before initData, whose layout step multiplies this height by the number of seats.
  seatTableView->setRowHeight(kOrderFormRowHeight);
  auto self = std::static_pointer_cast<TrainOrderViewController>(shared_from_this());
  // One object serves all three tables, so the row methods below tell them apart by comparing
  // addresses.
  for (const auto& table : {seatTableView, passengerTableView, contactTableView}) {
    table->setDataSource(self);
    table->setDelegate(self);
  }
  initData();
  passengersList = platform::Value::array();
  for (const auto& table : {seatTableView, passengerTableView, contactTableView}) table->reloadData();
}

void TrainOrderViewController::initData() {
  const std::string trainNo = platform::stringOf(trainInfo, "TRAIN_NO");
  if (platform::text::hasPrefix(trainNo, "G")) trainNoLabel->setText(platform::format("%@ (高铁)", trainNo));
  else if (platform::text::hasPrefix(trainNo, "D")) trainNoLabel->setText(platform::format("%@ (动车)", trainNo));
  if (const platform::Value* day = platform::member(trainInfo, "outDate")) {
    if (auto instant = platform::dateOf(*day)) {
      trainDateLabel->setText(platform::format("%@    %@", GlobalInfo::getStringWithDate(*instant, "-"),
                                               GlobalInfo::getWeekdayWithDate(*instant).value_or("")));
    }
  }
  outCityLabel->setText(platform::stringOf(trainInfo, "DEP_STATION"));
  arrCityLabel->setText(platform::stringOf(trainInfo, "ARR_STATION"));
  outTimeLabel->setText(platform::stringOf(trainInfo, "GO_TIME"));
  arrTimeLabel->setText(platform::stringOf(trainInfo, "TO_TIME"));
  visibleSeats = platform::Value::array();
  if (const platform::Value* seats = platform::member(trainInfo, "SEAT"); seats && seats->is_array()) {
    for (const auto& seat : *seats) {
      // Only seats with RESERVE "1" are offered. Rows and selectedSeatIndex count within
      // visibleSeats, not within SEAT: if just the third seat qualifies, it has index 0.
      if (platform::stringOf(seat, "RESERVE") == "1") visibleSeats.push_back(seat);
    }
  }
  selectedSeatIndex = 0;
  // Needs the filtered seats and the index set above, as the price is that of the chosen seat.
  calculatePrice();
  // The order is fixed: entry 0 is the name, entry 1 the mobile number, matching the two rows of
  // the contact table.
  contactList = {ModelUserInfo::valueOfUserInfoDicForKey("realName").value_or(""),
                 ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")};
  initViewsFrame();
}

const platform::Value& TrainOrderViewController::chosenSeat() const {
  // Stands in when no seat can be chosen, for example with an empty visibleSeats and index 0.
  // Being static, it can be returned by reference, and callers need no check of their own.
  static const platform::Value noSeat = platform::Value::object();
  if (selectedSeatIndex < 0 || selectedSeatIndex >= static_cast<std::int64_t>(visibleSeats.size())) return noSeat;
  return visibleSeats[static_cast<std::size_t>(selectedSeatIndex)];
}

void TrainOrderViewController::calculatePrice() {
  // A seat without a price shows as "(null)" in the text, while its amount counts as 0 fen in the
  // total.
  const std::string price = orderFormRecordText(chosenSeat(), "PRICE");
  const auto travellers = static_cast<std::int64_t>(passengersList.size());
  passengerLabel->setText(
      platform::format("%@元 (票价) * %d人", Utils::handleMoneyString(price), static_cast<int>(travellers)));
  // In whole fen: 553.50 is 55350 fen exactly.
  const std::int64_t seatFen = fenFromYuanText(price).value_or(0);
  // The fee is added per traveller before multiplying. At 553.50 yuan with the 20 yuan fee the
  // label names, two travellers come to (55350 + 2000) * 2 = 114700 fen, or 1147 yuan. Without
  // travellers the total is 0.
  const std::int64_t totalFen = (seatFen + kServiceFeeYuan * 100) * travellers;
  totalPriceLabel->setText(
      platform::format("共计%@元 (驰安程: 20元/人)", Utils::handleMoneyString(yuanTextOfFen(totalFen))));
}

void TrainOrderViewController::initViewsFrame() {
  ui::Rect seats = seatTableView->frame();
  // The height follows the number of seats: three rows of 44 plus 60 make 192. The blocks below
  // are then placed from this value, top to bottom.
  const double seatHeight = seatTableView->rowHeight() * static_cast<double>(visibleSeats.size()) + 60;
  seatTableView->setFrame({seats.x(), seats.y(), seats.width(), seatHeight});
  ui::Rect block = passengerAddView->frame();
  passengerAddView->setFrame({block.x(), seats.y() + seatHeight - 30, block.width(), block.height()});
  // Read again after the move, since the contact block is placed from the new position.
  block = passengerAddView->frame();
  ui::Rect contact = contactView->frame();
  contactView->setFrame({contact.x(), block.y() + block.height() - 60, contact.width(), contact.height()});
  contact = contactView->frame();
  scrollView->setContentSize({320, contact.y() + contact.height() + 180});
  // These three values describe the form without travellers. refreshViewFrame adds to them, so
  // they must be taken after the blocks have been placed. Fractions are cut off.
  passengerViewOriginalHeight = static_cast<int>(block.height());
  passengerTableViewOriginalHeight = static_cast<int>(passengerTableView->frame().height());
  contactViewOrignalY = static_cast<int>(contact.y());
}

void TrainOrderViewController::refreshViewFrame(int travellers) {
  // The growth is added to the saved original sizes, not to the current frames. Repeated calls
  // with the same count therefore give the same layout, and a smaller count shrinks it again.
  const double grown = kTravellerRowHeight * travellers;
  ui::Rect block = passengerAddView->frame();
  passengerAddView->setFrame({block.x(), block.y(), block.width(), passengerViewOriginalHeight + grown});
  ui::Rect table = passengerTableView->frame();
  passengerTableView->setFrame({table.x(), table.y(), table.width(), passengerTableViewOriginalHeight + grown});
  // The animation holds the two views themselves, so its block needs nothing from the screen.
  auto contact = contactView;
  auto scroll = scrollView;
  const double top = contactViewOrignalY + grown;
  ui::animate(0.3, [contact, scroll, top] {
    ui::Rect f = contact->frame();
    contact->setFrame({f.x(), top, f.width(), f.height()});
    scroll->setContentSize({320, top + f.height() + 180});
  });
}

void TrainOrderViewController::insertPassengers(const platform::Value& passengers) {
  // The given list replaces the present one, it is not merged in. Anything but an array empties
  // the list.
  passengersList = passengers.is_array() ? passengers : platform::Value::array();
  passengerTableView->reloadData();
  refreshViewFrame(static_cast<int>(passengersList.size()));
  calculatePrice();
}

// ---- Rows ----

std::shared_ptr<ui::TableViewCell> TrainOrderViewController::plainRow() const {
  // Made new for each row and not dequeued, so the subviews added by the row builders never pile
  // up on a used cell.
  auto cell = std::make_shared<ui::TableViewCell>();
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto background = ui::Image::named("v2_label_bg.png");
  cell->setBackgroundView(std::make_shared<ui::ImageView>(background ? background->stretchable(5, 5) : nullptr));
  return cell;
}

int TrainOrderViewController::tableViewNumberOfRowsInSection(ui::TableView& table, int) {
  if (&table == seatTableView.get()) return static_cast<int>(visibleSeats.size());
  // The extra row at the end is the one for adding: with two travellers, rows 0 and 1 show them
  // and row 2 adds another.
  if (&table == passengerTableView.get()) return static_cast<int>(passengersList.size()) + 1;
  return 2;
}

std::optional<double> TrainOrderViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& indexPath) {
  // The same test as in the cell method, so height and content agree. The adding row keeps the
  // plain height, and refreshViewFrame accordingly counts travellers only.
  if (&table == passengerTableView.get() && indexPath.row < static_cast<int>(passengersList.size()))
    return kTravellerRowHeight;
  return kOrderFormRowHeight;
}

std::shared_ptr<ui::TableViewCell> TrainOrderViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  if (&table == seatTableView.get()) return seatRow(table, indexPath.row);
  if (&table == passengerTableView.get()) {
    if (indexPath.row < static_cast<int>(passengersList.size())) return travellerRow(indexPath.row);
    return addTravellerRow();
  }
  return contactRow(table, indexPath.row);
}

std::shared_ptr<ui::TableViewCell> TrainOrderViewController::seatRow(ui::TableView& table, int row) {
  auto cell = plainRow();
  const platform::Value& seat = visibleSeats[static_cast<std::size_t>(row)];
  const std::string name = platform::stringOf(seat, "NAME");
  const ui::Size nameSize = orderFormTextSize(name);
  auto nameLabel = std::make_shared<ui::Label>(ui::Rect{10, 10, nameSize.width + 50, nameSize.height});
  nameLabel->setText(name);
  cell->contentView()->addSubview(nameLabel);
  // The name starts at 10; if it ends beyond 100, the two texts after it move right. A name 95
  // wide ends at 105, so they start at 130 and 200 in place of 100 and 180.
  const bool shifted = 10 + nameSize.width > 100;
  cell->contentView()->addSubview(orderFormLabel("大于50张", shifted ? 130 : 100, 10));
  auto price = orderFormLabel(platform::format("￥%@", Utils::handleMoneyString(orderFormRecordText(seat, "PRICE"))),
                              shifted ? 200 : 180, 10);
  price->setTextColor(ui::Color::rgb255(242, 128, 35));
  cell->contentView()->addSubview(price);
  auto radio = std::make_shared<ui::Button>(ui::Rect{table.bounds().width() - 45, 10, 20, 20});
  // The tag carries the row. radioButtonCheck gets the row back by subtraction and also finds the
  // formerly chosen button by its tag.
  radio->setTag(kSeatRadioTag + row);
  radio->setImage(ui::Image::named(row == selectedSeatIndex ? "tick_check.png" : "tick.png"));
  // The screen owns the table and so its buttons; a weak pointer keeps the handler from holding
  // the screen in turn.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  radio->addTarget(this, "radioButtonCheck:", ui::kTouchDown, [weak](ui::Control& sender) {
    if (auto self = std::static_pointer_cast<TrainOrderViewController>(weak.lock())) self->radioButtonCheck(sender);
  });
  cell->contentView()->addSubview(radio);
  return cell;
}

std::shared_ptr<ui::TableViewCell> TrainOrderViewController::travellerRow(int row) {
  auto cell = LayoutCell::fromLayout<TrainPassengerCell>("TrainPassengerCell");
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto background = ui::Image::named("v2_label_bg.png");
  cell->setBackgroundView(std::make_shared<ui::ImageView>(background ? background->stretchable(5, 5) : nullptr));
  cell->initCellData(passengersList[static_cast<std::size_t>(row)]);
  // This list offers deleting only, so the cell's controls for updating are hidden where the
  // layout supplies them.
  if (cell->updateBtn) cell->updateBtn->setHidden(true);
  if (cell->updateImageView) cell->updateImageView->setHidden(true);
  auto remove = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
  // Holds the row as it is when the cell is built. After a deletion the tags are out of date until
  // the table is reloaded.
  remove->setTag(kDeleteTag + row);
  remove->setImage(ui::Image::named("passenger_delete.png"));
  remove->setImage(ui::Image::named("passenger_delete_selected.png"), ui::kStateHighlighted);
  remove->setName("deletePassenger");
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  remove->addTarget(this, "deletePassenger:", ui::kTouchUpInside, [weak](ui::Control& sender) {
    if (auto self = std::static_pointer_cast<TrainOrderViewController>(weak.lock())) self->deletePassenger(sender);
  });
  cell->setAccessoryView(remove);
  return cell;
}

std::shared_ptr<ui::TableViewCell> TrainOrderViewController::addTravellerRow() {
  auto cell = plainRow();
  // plainRow turns highlighting off; this row can be tapped, so it is turned on again.
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
  cell->contentView()->addSubview(orderFormLabel("添加乘客", 10, 10));
  cell->setAccessoryView(std::make_shared<ui::ImageView>(ui::Image::named("arrow.png")));
  auto selected = std::make_shared<ui::View>();
  selected->setBackgroundColor(ui::Color::rgb255(33, 71, 212));
  cell->setSelectedBackgroundView(selected);
  return cell;
}

std::shared_ptr<ui::TableViewCell> TrainOrderViewController::contactRow(ui::TableView& table, int row) {
  auto cell = plainRow();
  const double width = table.bounds().width();
  auto icon = std::make_shared<ui::ImageView>(ui::Image::named(row == 0 ? "user.png" : "phone.png"));
  icon->setFrame({8, 12, 23, 23});
  cell->contentView()->addSubview(icon);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  if (row == 0) {
    auto book = std::make_shared<ui::Button>(ui::Rect{width - 55, 1, 46, 44});
    book->setBackgroundImage(ui::Image::named("Contacts.png"));
    book->setBackgroundImage(ui::Image::named("Contacts_a.png"), ui::kStateHighlighted);
    book->setName("selectContactInfo");
    book->addTarget(this, "selectContactInfo:", ui::kTouchUpInside, [weak](ui::Control& sender) {
      if (auto self = std::static_pointer_cast<TrainOrderViewController>(weak.lock())) self->selectContactInfo(sender);
    });
    cell->contentView()->addSubview(book);
  }
  auto field = std::make_shared<JXTextField>(ui::Rect{30, 2, 200, kOrderFormRowHeight});
  // textFieldDidEndEditing works out from this tag which entry of contactList the text belongs to.
  field->setTag(kContactFieldTag + row);
  field->setName(row == 0 ? "contactName" : "contactMobile");
  // Needs both entries to exist; initData and the contact picker each store exactly two.
  field->setText(contactList.at(static_cast<std::size_t>(row)));
  field->setEnabled(true);
  field->setKeyboardType(row == 0 ? ui::KeyboardType::Default : ui::KeyboardType::PhonePad);
  field->setDelegate(std::static_pointer_cast<TrainOrderViewController>(shared_from_this()));
  cell->contentView()->addSubview(field);
  return cell;
}

void TrainOrderViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  // Just the adding row, which comes right after the last traveller, reacts to a tap.
  if (&table != passengerTableView.get() || indexPath.row != static_cast<int>(passengersList.size())) return;
  openPassengerPicker();
}

void TrainOrderViewController::openPassengerPicker() {
  auto picker = ui::createScreen(kTrainPassengerPicker);
  // The picker is created by its class name and used through this interface alone. If the name
  // yields no screen, or one without the interface, nothing opens.
  auto selection = std::dynamic_pointer_cast<TrainPassengerSelection>(picker);
  if (!picker || !selection) return;
  selection->setSelectPassengers(passengersList);
  selection->setConfirmPassengers(passengersList);
  if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void TrainOrderViewController::textFieldDidEndEditing(ui::TextField& field) {
  const int at = field.tag() - kContactFieldTag;
  // Typed text reaches contactList only when editing ends, which is why saving first ends editing.
  // Tags outside the two fields are ignored.
  if (at >= 0 && at < static_cast<int>(contactList.size())) contactList[static_cast<std::size_t>(at)] = field.text();
}

// ---- Actions ----

void TrainOrderViewController::doCheck(ui::Control& sender) {
  if (auto* button = dynamic_cast<ui::Button*>(&sender)) button->setImage(ui::Image::named("tick_check.png"));
}

void TrainOrderViewController::radioButtonCheck(ui::Control& sender) {
  // A tap on the seat already chosen changes nothing.
  if (sender.tag() == kSeatRadioTag + selectedSeatIndex) return;
  const int row = sender.tag() - kSeatRadioTag;
  if (row < 0 || row >= static_cast<int>(visibleSeats.size())) return;
  // Looked up while selectedSeatIndex still names the old seat. If no button is found, nothing is
  // lost: seatRow picks the picture from the index whenever it builds a row.
  if (auto old = std::dynamic_pointer_cast<ui::Button>(
          seatTableView->viewWithTag(static_cast<int>(kSeatRadioTag + selectedSeatIndex))))
    old->setImage(ui::Image::named("tick.png"));
  if (auto* button = dynamic_cast<ui::Button*>(&sender)) button->setImage(ui::Image::named("tick_check.png"));
  // Set before the price is worked out, because calculatePrice reads the seat through this index.
  selectedSeatIndex = row;
  calculatePrice();
}

void TrainOrderViewController::deletePassenger(ui::Control& sender) {
  const int row = sender.tag() - kDeleteTag;
  if (row < 0 || row >= static_cast<int>(passengersList.size())) return;
  // The record goes before the table row, so the row count the table asks for already fits the
  // deletion.
  passengersList.erase(static_cast<std::size_t>(row));
  passengerTableView->deleteRowsAtIndexPaths({ui::IndexPath::forRow(row, 0)}, ui::TableViewRowAnimation::Fade);
  // Gives the remaining buttons fresh tags. With row 0 of three deleted, the others would still
  // carry 1 and 2: the first would delete its neighbour, and the second would fall outside the
  // list and do nothing.
  passengerTableView->reloadData();
  refreshViewFrame(static_cast<int>(passengersList.size()));
  calculatePrice();
}

void TrainOrderViewController::selectContactInfo(ui::Control&) {
  // Kept in a member so that the picker outlives this method while the user is choosing.
  contactsPicker_ = std::make_shared<NVPickContactsInfo>();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  contactsPicker_->pickContactsPhone([weak](const std::string& name, const std::string& phone) {
    auto self = std::static_pointer_cast<TrainOrderViewController>(weak.lock());
    if (!self) return;
    // Name and phone are copied before the picker is released below, as the references may point
    // into it.
    self->contactList = {name, phone};
    self->contactTableView->reloadData();
    self->contactsPicker_.reset();
  });
}

// ---- The booking ----

std::optional<std::string> TrainOrderViewController::trainInfoText() const {
  // Stays empty when outDate is missing or is not a date.
  std::string day;
  if (const platform::Value* outDate = platform::member(trainInfo, "outDate")) {
    if (auto instant = platform::dateOf(*outDate)) day = GlobalInfo::getStringWithDate(*instant, "-");
  }
  // The place in the list tells the fields apart, so the order of these six values must not
  // change.
  return trainWireText({platform::stringOf(trainInfo, "TRAIN_NO"), day, platform::stringOf(trainInfo, "DEP_STATION"),
                        platform::stringOf(trainInfo, "ARR_STATION"), platform::stringOf(trainInfo, "GO_TIME"),
                        platform::stringOf(trainInfo, "TO_TIME")});
}

std::optional<std::string> TrainOrderViewController::passengersText() const {
  // All travellers share the one chosen seat; its name and price are repeated in each traveller's
  // text.
  const platform::Value& seat = chosenSeat();
  std::vector<std::string> travellers;
  for (const auto& p : passengersList) {
    // Ten values per traveller, in a fixed order.
    auto text = trainWireText({platform::stringOf(p, "CTYPE"), platform::stringOf(p, "CNAME"),
                               platform::stringOf(p, "PIDTYPE"), platform::stringOf(p, "PID"),
                               platform::stringOf(p, "MOBILENO"), platform::stringOf(seat, "NAME"),
                               platform::stringOf(seat, "PRICE"), "5", "5",
                               platform::stringOf(trainInfo, "insureCost")});
    // A single traveller with a separator in a value voids the whole text, so no booking goes out
    // with someone left out.
    if (!text) return std::nullopt;
    travellers.push_back(*text);
  }
  // Only "^" is named as separator here, because the traveller texts rightly contain "|" by now.
  return joinWireFields(travellers, "^");
}

std::optional<std::string> TrainOrderViewController::contactText() const {
  // at() needs both entries, so saveTrainOrderInfo tests the size of contactList before it calls
  // this.
  return trainWireText({contactList.at(0), contactList.at(1)});
}

void TrainOrderViewController::submit(ui::Control&) { saveTrainOrderInfo(); }

void TrainOrderViewController::saveTrainOrderInfo() {
  // Text still being typed into a contact field counts.
  view()->endEditing(true);
  if (ModelTradeControl::skipByRequest(kTrainOrderGate)) return;
  // The first check that fails supplies the message and the later ones are not run. Their order
  // matters: the contact's size is tested before its entries are read.
  std::optional<std::string> problem;
  if (passengersList.empty()) {
    problem = "请添加乘客!";
  } else if (contactList.size() < 2 || contactList[0].empty() || contactList[1].empty()) {
    problem = "请完善联系人信息!";
  } else if (platform::text::utf16Length(contactList[1]) != kContactMobileLength) {
    // Exactly 11 UTF-16 units are accepted, so a number written with spaces or with +86 in front
    // is turned away.
    problem = "输入的手机号码格式错误。";
  } else if (!trainInfoText() || !passengersText() || !contactText()) {
    // The texts are built here just to learn whether they can be; send builds them again.
    problem = kSeparatorInField;
  }
  if (problem) {
    showErrorMsg(*problem);
    return;
  }
  // Nobody signed in: sign-in first; closed without signing in, nothing is sent.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The answer may come after the user has been through sign-in, so the screen is held weakly and
  // may be gone by then.
  ModelUserInfo::checkLoginStatus([weak](const platform::Value& session) {
    if (auto self = std::static_pointer_cast<TrainOrderViewController>(weak.lock())) self->send(session);
  });
}

void TrainOrderViewController::send(const platform::Value& session) {
  // Taken from the session the login check passed in, so the number is that of whoever has just
  // signed in.
  const std::string mobile = platform::stringOf(session, "mobileNo");
  auto train = trainInfoText();
  auto travellers = passengersText();
  auto contact = contactText();
  // Built anew from the form as it stands now, since time may have passed since the check. If any
  // part is missing, nothing is sent.
  if (mobile.empty() || !train || !travellers || !contact) return;
  PyConn::AsyncRequest(std::static_pointer_cast<TrainOrderViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction},
                        {"mobileNo", mobile},
                        {"trainInfo", *train},
                        {"passenageInfo", *travellers},
                        {"contactInfo", *contact},
                        {"expInfo", "0|||||"},
                        {"obj_loading", "操作中,请稍等"}});
}

void TrainOrderViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // Answers to other kinds of request are passed over without a message.
  if (platform::stringOf(*answer, "application") != kAction) return;
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  const platform::Value* booked = platform::member(*answer, "resultBean");
  const std::string orderId = booked ? platform::stringOf(*booked, "ORDERID") : std::string();
  // Read into whole fen, as the hand-off expects: "573.50" becomes 57350. A missing resultBean and
  // an unreadable amount both give no value.
  auto fen = booked ? fenFromYuanText(platform::stringOf(*booked, "AMOUNT")) : std::nullopt;
  // An order needs both its number and a readable amount to be handed off; otherwise the user sees
  // a message and stays on the form.
  if (!fen || orderId.empty()) {
    showErrorMsg(kBadAmount);
    return;
  }
  // The order number serves as description and as id, and the amount is the one the server
  // answered, not the total shown on the form.
  handOffOrder({.merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = "0000000000",
                .mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""),
                .orderAmount = *fen,
                .orderDesc = orderId,
                .orderRemark = "",
                .orderId = orderId,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  goOrderView();
}
