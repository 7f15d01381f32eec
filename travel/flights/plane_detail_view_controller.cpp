/*
 * Shows a chosen flight with its fares, collects passengers and a contact, and turns them into a
 * booking request and then a payment order. infoDic must be set before viewDidLoad, which fills
 * the labels from it. One kind of picker serves both roles, and its isPassnager flag decides
 * whether the choice lands in passengerArray or contactDic. submitOrderAction joins these three
 * into delimited texts and sends them; requestFinished checks the answer step by step and hands
 * the order off only when its amount and number are usable.
 */
#include "travel/flights/plane_detail_view_controller.h"

#include <cstdlib>
#include <vector>

#include "app/screens/msg_help.h"
#include "app/web/page_order.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/format.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/models/order_hand_off.h"
#include "server/models/wire_fields.h"
#include "server/py_conn.h"
#include "travel/flights/airline_name.h"
#include "travel/flights/flight_record.h"

namespace {

constexpr const char* kBookingGate = "KDHWMakeAirOrder.Req_1111111111_1111111111";
constexpr double kTitledHeaderHeight = 30;
constexpr double kSubmitHeaderHeight = 44;

// The values joined by "|"; nothing when one holds "|" or "^".
std::optional<std::string> bookingFields(const std::vector<std::string>& values) {
  return joinWireFields(values, "|", "^");
}

// Tests one value by itself, so that submitOrderAction can tell a separator in a person's data
// from one in the flight's.
bool holdsSeparator(const std::string& value) {
  return value.find('|') != std::string::npos || value.find('^') != std::string::npos;
}

// Digits with at most one point among them, a digit on either side of it.
bool isDecimalText(const std::string& text) {
  // Without a point, substr takes the whole text and decimals is set to "0" so that it passes the
  // digit check. "850" and "850.5" pass; ".5", "850." and "1.2.3" do not, nor does a sign, a blank
  // or an exponent.
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string decimals =
      point == std::string::npos ? std::string("0") : text.substr(point + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  return digits(whole) && digits(decimals);
}

}  // namespace

PlaneDetailViewController::PlaneDetailViewController()
    : OrinViewController("PlaneDetailViewController") {
  declareOutlet("startCity", startCity);
  declareOutlet("endCity", endCity);
  declareOutlet("dateLabel", dateLabel);
  declareOutlet("startTime", startTime);
  declareOutlet("endTime", endTime);
  declareOutlet("airNameLabel", airNameLabel);
  declareOutlet("ticketPriceLabel", ticketPriceLabel);
  declareOutlet("seatLabel", seatLabel);
  declareOutlet("jijianLabel", jijianLabel);
  declareOutlet("ranyouLabel", ranyouLabel);
  declareOutlet("baoxianLabel", baoxianLabel);
  declareOutlet("tableView", tableView);
}

void PlaneDetailViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("订单详情");
  initBackTitle(*this, "back");
  initInfo();
  passengerArray = platform::Value::array();
  // A session without a real name gives an empty name, not "(null)".
  contactDic = {{"name", ModelUserInfo::valueOfUserInfoDicForKey("realName").value_or("")},
                {"phone", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")}};
  // Held weakly, since the screen keeps this button through its navigation item and a strong
  // reference would keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "添加乘机人", ui::BarButtonItemStyle::Plain, "addPassengerInfo", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<PlaneDetailViewController>(weak.lock()))
          self->addPassengerInfo();
      }));
  auto self = std::static_pointer_cast<PlaneDetailViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  tableView->reloadData();
}

std::string PlaneDetailViewController::airName(const std::string& flight) const {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::airName(flight);
}

std::string PlaneDetailViewController::infoText(const char* key) const {
  // A missing field gives an empty text here, while the fare labels in initInfo go through
  // flightField and show "(null)".
  const platform::Value* value = platform::member(infoDic, key);
  return value ? platform::textOf(*value) : std::string();
}

void PlaneDetailViewController::initInfo() {
  startCity->setText(infoText("startCity"));
  endCity->setText(infoText("endCity"));
  dateLabel->setText(infoText("DATE"));
  startTime->setText(infoText("GO_TIME"));
  endTime->setText(infoText("TO_TIME"));
  airNameLabel->setText(airName(infoText("FLIGHT")));
  ticketPriceLabel->setText(platform::format("票价：%@元", flightField(infoDic, "PRICE_STAND")));
  seatLabel->setText(platform::format("仓位：%@", flightField(infoDic, "SEAT")));
  jijianLabel->setText(platform::format("基建费：%@元", flightField(infoDic, "JJ")));
  ranyouLabel->setText(platform::format("燃油费：%@元", flightField(infoDic, "RY")));
  baoxianLabel->setText(platform::format("保险费：%@元", flightField(infoDic, "INSURE")));
}

// ---- Passengers and contact ----

void PlaneDetailViewController::openPassengerPicker(bool passengerRole) {
  auto picker = std::dynamic_pointer_cast<PassengerViewController>(
      ui::createScreen("PassengerViewController"));
  auto nav = navigationController();
  if (!picker || !nav) return;
  // Role and delegate are set before the push, so the picker has both before the user can choose.
  // The role comes back with the picker in passengerViewController.
  picker->setIsPassnager(passengerRole);
  picker->setDelegate(std::static_pointer_cast<PlaneDetailViewController>(shared_from_this()));
  nav->pushViewController(picker, true);
}

void PlaneDetailViewController::addPassengerInfo() { openPassengerPicker(true); }

void PlaneDetailViewController::passengerViewController(PassengerViewController& picker,
                                                        const platform::Value& didSelectContact) {
  if (picker.isPassnager) {
    // Records are compared whole, so the same person with one differing field counts as another
    // passenger. A duplicate returns without a message, and it is looked for before the limit so
    // that choosing someone already listed does not bring up the limit's message.
    for (const auto& chosen : passengerArray) {
      if (chosen == didSelectContact) return;
    }
    if (passengerArray.size() >= kMostPassengers) {
      showErrorMsg("最多只能添加四个乘机人");
      return;
    }
    passengerArray.push_back(didSelectContact);
  } else {
    // The contact is replaced, not added to, and keeps only the name and mobile number of the
    // record.
    contactDic["name"] = platform::stringOf(didSelectContact, "CNAME");
    contactDic["phone"] = platform::stringOf(didSelectContact, "MOBILENO");
  }
  tableView->reloadData();
}

// ---- The booking ----

std::optional<std::string> PlaneDetailViewController::flightInfoText() const {
  // The joined text carries no field names, so the order here is its meaning. infoText turns a
  // missing field into an empty text, which keeps the number of values at nine.
  return bookingFields({infoText("FLIGHT"), infoText("PTYPE"), infoText("DATE"), infoText("DEP"),
                        infoText("ARR"), infoText("startCity"), infoText("endCity"),
                        infoText("GO_TIME"), infoText("TO_TIME")});
}

std::optional<std::string> PlaneDetailViewController::seatInfoText() const {
  // The fare sent here is PRICE_STAND, the one shown on the screen; passengersText sends
  // PRICE_SALE and PRICE_COST.
  return bookingFields({infoText("SEAT"), infoText("ZK"), infoText("PRICE_STAND")});
}

std::optional<std::string> PlaneDetailViewController::contactInfoText() const {
  return bookingFields(
      {platform::stringOf(contactDic, "name"), platform::stringOf(contactDic, "phone")});
}

std::optional<std::string> PlaneDetailViewController::passengersText() const {
  // The insurance is a single one of each passenger's fourteen fields, so its three parts are
  // joined by "-" and not by "|".
  const std::string insurance =
      infoText("TEXT") + "-" + infoText("INSURE") + "-" + infoText("INSURE_COST");
  std::vector<std::string> passengers;
  // Each passenger becomes one text with "|" between its fields, and these texts are joined by
  // "^": two passengers give "adu|...^adu|...". A "|" or "^" inside a value would shift the fields
  // or split the passenger, which is why bookingFields gives nothing for such a value.
  for (const auto& p : passengerArray) {
    auto text = bookingFields({"adu", platform::stringOf(p, "CNAME"),
                               platform::stringOf(p, "PIDTYPE"), platform::stringOf(p, "PID"), "",
                               infoText("PRICE_SALE"), infoText("PRICE_COST"), infoText("RY"),
                               infoText("JJ"), insurance, "0", "0", "0", "0"});
    // One passenger that cannot be written voids the whole text, so no booking goes out with
    // somebody left out.
    if (!text) return std::nullopt;
    passengers.push_back(*text);
  }
  return joinWireFields(passengers, "^");
}

void PlaneDetailViewController::submitOrderAction() {
  if (ModelTradeControl::skipByRequest(kBookingGate)) return;
  if (passengerArray.empty()) {
    showErrorMsg("请添加乘机人");
    return;
  }
  // People are checked apart from the flight because the messages differ: the user can choose
  // another contact or passenger here, but cannot change the flight's fields.
  bool personHoldsSeparator = !contactInfoText().has_value();
  for (const auto& p : passengerArray) {
    for (const char* key : {"CNAME", "PIDTYPE", "PID"})
      personHoldsSeparator = personHoldsSeparator || holdsSeparator(platform::stringOf(p, key));
  }
  if (personHoldsSeparator) {
    showErrorMsg(kSeparatorInField);
    return;
  }
  auto flight = flightInfoText();
  auto seat = seatInfoText();
  auto contact = contactInfoText();
  auto passengers = passengersText();
  // The contact's and the passengers' own fields passed the check above, so a text missing here
  // comes from a field of infoDic, which includes the fares and insurance written into each
  // passenger.
  if (!flight || !seat || !contact || !passengers) {
    showErrorMsg(kSeparatorInFlight);
    return;
  }
  // The four texts are known to hold values by now, so only the mobile number can be missing;
  // flightRequestParameters would then stop after "application" and send none of the booking.
  PyConn::AsyncRequest(
      std::static_pointer_cast<PlaneDetailViewController>(shared_from_this()), PyConn::baseUrl(),
      flightRequestParameters({{"application", kAction},
                               {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")},
                               {"flight_info", flight},
                               {"seat_info", seat},
                               {"contactInfo", contact},
                               {"passenageInfo", passengers},
                               {"expInfo", "0|||||"},
                               {"obj_loading", "加载中,请稍等"}}));
}

std::optional<std::int64_t> PlaneDetailViewController::bookedFen(const std::string& amount) {
  // Checked before strtod, which would also take leading blanks, an exponent, or a number followed
  // by other text.
  if (!isDecimalText(amount)) return std::nullopt;
  // From yuan to fen: "850.5" gives 850.5 * 100 = 85050. An amount wholeFen gives no value for, or
  // one not above zero such as "0", counts as no amount.
  auto fen = wholeFen(std::strtod(amount.c_str(), nullptr) * 100);
  if (!fen || *fen <= 0) return std::nullopt;
  return fen;
}

void PlaneDetailViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // Answers to other actions end here, before their result codes are read.
  if (platform::stringOf(*answer, "application") != kAction) return;
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  const platform::Value& booked = flightField(*answer, "resultBean");
  // respCode stands for the answer as a whole and RESULT for the booking inside it, so "0000"
  // alone is not enough. A booking refused at this level is shown as an alert with the server's
  // MSG.
  if (platform::stringOf(booked, "RESULT") != "0") {
    MsgHelp::alertTitle("提示", platform::stringOf(booked, "MSG"));
    return;
  }
  const std::string orderId = platform::stringOf(booked, "ORDERID");
  auto fen = bookedFen(platform::stringOf(booked, "AMOUNT"));
  // Without a positive amount and an order number nothing is handed off, and the user stays on the
  // form.
  if (!fen || orderId.empty()) {
    showErrorMsg(kBadAmount);
    return;
  }
  const std::string mobile = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
  // The order number travels as orderDesc and the amount in fen. The mobile number is sent twice,
  // also as orderRemark, and is empty in both when the session has none.
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = "0000000000",
                .mobileNo = mobile,
                .orderAmount = *fen,
                .orderDesc = orderId,
                .orderRemark = mobile,
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  goOrderView();
}

// ---- The table ----

int PlaneDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  if (section == kContactSection) return 1;
  if (section == kPassengerSection) return static_cast<int>(passengerArray.size());
  // The submit section ends up here: it has no rows and exists for its header, which is the submit
  // button.
  return 0;
}

std::optional<std::string> PlaneDetailViewController::tableViewTitleForHeaderInSection(
    ui::TableView&, int section) {
  if (section == kContactSection) return "联系人";
  if (section == kPassengerSection) return "乘机人";
  return std::string();
}

std::optional<double> PlaneDetailViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                   int section) {
  return section == kSubmitSection ? kSubmitHeaderHeight : kTitledHeaderHeight;
}

std::shared_ptr<ui::View> PlaneDetailViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int section) {
  // Null leaves the contact and passenger sections with the titles given by
  // tableViewTitleForHeaderInSection.
  if (section != kSubmitSection) return nullptr;
  // Built anew on each call, as wide as the table at that moment; its height must equal the one
  // tableViewHeightForHeaderInSection returns, hence the shared constant.
  auto submit =
      std::make_shared<ui::Button>(ui::Rect{0, 0, table.bounds().width(), kSubmitHeaderHeight});
  submit->setTitle("提 交");
  submit->setTitleColor(ui::Color::whiteColor());
  submit->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
  submit->titleLabel()->setBackgroundColor(ui::Color::clear());
  // The form holds the table, which shows this button, so the action refers back to the form
  // weakly.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  submit->addTarget(this, "submitOrderAction", ui::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<PlaneDetailViewController>(weak.lock()))
      self->submitOrderAction();
  });
  return submit;
}

std::shared_ptr<ui::TableViewCell> PlaneDetailViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "contact";
  // Contact and passenger rows share one identifier and style, so a reused cell may come from the
  // other section. Each branch therefore sets both labels, or the former row's text would remain.
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  if (indexPath.section == kContactSection) {
    cell->textLabel()->setText(platform::stringOf(contactDic, "name"));
    cell->detailTextLabel()->setText(platform::stringOf(contactDic, "phone"));
  } else if (indexPath.row >= 0 && indexPath.row < static_cast<int>(passengerArray.size())) {
    const platform::Value& passenger = passengerArray[static_cast<std::size_t>(indexPath.row)];
    cell->textLabel()->setText(platform::stringOf(passenger, "CNAME"));
    cell->detailTextLabel()->setText(platform::stringOf(passenger, "PID"));
  }
  return cell;
}

void PlaneDetailViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  // The false role makes the choice replace the contact. A tap on a passenger row only clears the
  // highlight.
  if (indexPath.section == kContactSection) openPassengerPicker(false);
}

bool PlaneDetailViewController::tableViewCanEditRowAtIndexPath(ui::TableView&,
                                                               const ui::IndexPath& indexPath) {
  // The contact row can be exchanged by a tap but not deleted, so contactDic keeps its one row.
  return indexPath.section == kPassengerSection;
}

void PlaneDetailViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView& table, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete || indexPath.section != kPassengerSection)
    return;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(passengerArray.size())) return;
  // The record has to leave passengerArray before the reload, because the table then asks for the
  // section's row count again. Nothing is sent to the server: the passenger leaves this booking,
  // not the stored list.
  passengerArray.erase(static_cast<std::size_t>(indexPath.row));
  table.reloadSections({kPassengerSection}, ui::TableViewRowAnimation::Automatic);
}
