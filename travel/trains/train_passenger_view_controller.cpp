/*
 * Keeps three lists of passenger records: those the server listed, those marked on this screen,
 * and those the order already had. The CID ties them together, because a fresh fetch replaces
 * whole records. Each appearance requests the list, its answer refills the table, and drawing a
 * row carries the fresh record into the other two lists. Deletion is asked of the server first and
 * applied to all three lists only once it is confirmed. Both ways out go through handBack, which
 * gives one of the two chosen lists to the screen below and then pops.
 */
#include "travel/trains/train_passenger_view_controller.h"

#include "app/widgets/ui_image_size.h"
#include "app/widgets/utils.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "travel/common/train_passenger_add_view_controller.h"
#include "travel/common/train_passenger_cell.h"
#include "travel/trains/record_sections.h"

namespace {

constexpr const char* kPassengerListGate = "GetHistoryLinkManInfo.Req_1111111111_1111111111";
constexpr const char* kPassengerDeleteGate = "DeleteLinkManInfo.Req_1111111111_1111111111";
constexpr const char* kPassengerCellId = "TrainPassengerCell";
constexpr double kPassengerRowHeight = 68;

std::string cidOf(const platform::Value& passenger) { return platform::stringOf(passenger, "CID"); }

// Where the passenger with the number stands in the list.
std::optional<std::size_t> indexOfPassenger(const platform::Value& list, const std::string& cid) {
  // The first entry with the CID wins; the position returned holds only until the list next
  // changes.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (cidOf(list[i]) == cid) return i;
  }
  return std::nullopt;
}

// Turns anything that is not an array into an empty one, so the code that searches, erases and
// appends need not check the type.
platform::Value arrayOrEmpty(const platform::Value& list) {
  return list.is_array() ? list : platform::Value::array();
}

}  // namespace

TrainPassengerViewController::TrainPassengerViewController()
    : OrinViewController("TrainPassengerViewController") {
  declareOutlet("addPassengerBtn", addPassengerBtn);
  declareOutlet("passengerTableView", passengerTableView);
  declareOutlet("nextBtn", nextBtn);
  declareAction("saveSelectedPassengers:", &TrainPassengerViewController::saveSelectedPassengers);
}

void TrainPassengerViewController::setSelectPassengers(const platform::Value& passengers) {
  selectPassengers = arrayOrEmpty(passengers);
}

void TrainPassengerViewController::setConfirmPassengers(const platform::Value& passengers) {
  confirmPassengers = arrayOrEmpty(passengers);
}

void TrainPassengerViewController::viewDidLoad() {
  setTitle("乘客列表");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // Both button handlers capture this weak reference: the controller owns the buttons, so a strong
  // one would close a cycle and keep the screen alive after it is popped.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(Utils::rightAddButtonItemWithTitle(
      "编辑", this, "editPassenger:", [weak](ui::Control& sender) {
        if (auto self = std::static_pointer_cast<TrainPassengerViewController>(weak.lock()))
          self->editPassenger(sender);
      }));
  addPassengerBtn->addTarget(
      this, "addPassenger:", ui::kTouchUpInside, [weak](ui::Control& sender) {
        if (auto self = std::static_pointer_cast<TrainPassengerViewController>(weak.lock()))
          self->addPassenger(sender);
      });
  const ui::Color red = ui::Color::rgb255(230, 66, 57);
  addPassengerBtn->setBackgroundImage(imageWithColor(red));
  nextBtn->setBackgroundImage(imageWithColor(red));
  // When no setter was called before loading, the two lists have not been made arrays yet, and
  // push_back and the searches rely on that.
  if (!selectPassengers.is_array()) selectPassengers = platform::Value::array();
  if (!confirmPassengers.is_array()) confirmPassengers = platform::Value::array();
  editMode = false;
  auto self = std::static_pointer_cast<TrainPassengerViewController>(shared_from_this());
  passengerTableView->setDataSource(self);
  passengerTableView->setDelegate(self);
}

void TrainPassengerViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  // Asking here rather than in viewDidLoad makes a passenger added or changed on the pushed entry
  // form show up on return.
  requestPassengers();
}

void TrainPassengerViewController::requestPassengers() {
  // When the gate says to skip, nothing is sent and the table keeps what it shows.
  if (ModelTradeControl::skipByRequest(kPassengerListGate)) return;
  PyConn::AsyncRequest(
      std::static_pointer_cast<TrainPassengerViewController>(shared_from_this()), PyConn::baseUrl(),
      {{"application", kListAction},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"obj_loading", "查询中,请稍等"}});
}

// ---- Actions ----

void TrainPassengerViewController::editPassenger(ui::Control& sender) {
  editMode = !editMode;
  passengerTableView->setEditing(editMode, true);
  if (auto* button = dynamic_cast<ui::Button*>(&sender))
    button->setTitle(editMode ? "完成" : "编辑");
  // The update button of each row is shown or hidden while the row is built, so the rows must be
  // rebuilt after editMode flips.
  passengerTableView->reloadData();
}

void TrainPassengerViewController::addPassenger(ui::Control&) {
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<TrainPassengerAddViewController>(), true);
}

void TrainPassengerViewController::updatePassenger(ui::Control& sender) {
  // The tag carries the section of the row: 10002 gives index 2. The range check covers a list
  // that has become shorter since the button was tagged.
  const int index = sender.tag() - kUpdateButtonTag;
  if (index < 0 || index >= static_cast<int>(passengerList.size())) return;
  auto entry = std::make_shared<TrainPassengerAddViewController>();
  entry->setPassengerInfo(passengerList[static_cast<std::size_t>(index)]);
  if (auto nav = navigationController()) nav->pushViewController(entry, true);
}

// Marks made here live in selectPassengers, so handing back the other list drops them. The
// receiver is still called, which is how it learns of deletions and refreshed records.
void TrainPassengerViewController::gotoBackEx() { handBack(confirmPassengers); }

void TrainPassengerViewController::saveSelectedPassengers(ui::Control&) {
  // Confirming with nothing marked is allowed and hands over an empty list.
  confirmPassengers = selectPassengers;
  handBack(confirmPassengers);
}

void TrainPassengerViewController::handBack(const platform::Value& passengers) {
  auto nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  // This screen is taken to be the top of the stack, so the receiver is the entry before the last.
  // The size check keeps the unsigned subtraction from wrapping, and the hand-over has to come
  // before the pop, while both screens are still stacked.
  if (stack.size() >= 2) {
    if (auto below = std::dynamic_pointer_cast<TrainPassengerReceiver>(stack[stack.size() - 2]))
      below->insertPassengers(passengers);
  }
  nav->popViewController(true);
}

// ---- Answers ----

void TrainPassengerViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  std::optional<std::string> deletedCid;
  // The entry is taken out before the answer is parsed, so a failed request leaves none behind.
  // Keys are plain addresses, and a later request could get the same address and be matched to an
  // old CID.
  if (auto found = deletions_.find(request.get()); found != deletions_.end()) {
    deletedCid = found->second;
    deletions_.erase(found);
  }
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  if (action == kListAction)
    listAnswered(*answer);
  else if (action == kDeleteAction && deletedCid)
    deletionAnswered(*answer, *deletedCid);
}

void TrainPassengerViewController::listAnswered(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  const platform::Value* passengers = platform::member(answer, "resultBean");
  // An empty result only brings up the message; the list and the table stay as they were.
  if (!passengers || !passengers->is_array() || passengers->empty()) {
    showErrorMsg("查询结果为空!");
    return;
  }
  // Marks are untouched here, since they are kept apart and found again by CID when the rows are
  // drawn.
  passengerList = *passengers;
  passengerTableView->reloadData();
}

void TrainPassengerViewController::deletionAnswered(const platform::Value& answer,
                                                    const std::string& cid) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  showErrorMsg(platform::stringOf(answer, "respDesc"));
  // The passenger the request named, wherever the list has it now.
  for (platform::Value* list : {&selectPassengers, &confirmPassengers}) {
    // Taken from both lists, so that neither confirming nor going back hands the deleted passenger
    // to the order.
    if (auto at = indexOfPassenger(*list, cid)) list->erase(*at);
  }
  if (auto at = indexOfPassenger(passengerList, cid)) {
    // Must be worked out before the erase. Deleting one section is valid only if the table shows
    // as many sections as the list had: with 4 shown and 4 listed, 3 remain on both sides. If the
    // counts differ, a full reload brings them together.
    const bool shownAsListed =
        passengerTableView->numberOfSections() == static_cast<int>(passengerList.size());
    passengerList.erase(*at);
    if (shownAsListed)
      passengerTableView->deleteSections({static_cast<int>(*at)}, ui::TableViewRowAnimation::Fade);
    else
      passengerTableView->reloadData();
  }
}

// ---- The table ----

int TrainPassengerViewController::numberOfSectionsInTableView(ui::TableView&) {
  // One section per passenger, each with a single row, so the section number is the index into
  // passengerList throughout.
  return static_cast<int>(passengerList.size());
}

int TrainPassengerViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> TrainPassengerViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<TrainPassengerCell>(
      table.dequeueReusableCellWithIdentifier(kPassengerCellId));
  if (!cell) cell = LayoutCell::fromLayout<TrainPassengerCell>(kPassengerCellId);
  cell->setBackgroundColor(ui::Color::clear());
  const platform::Value& passenger = passengerList[static_cast<std::size_t>(indexPath.section)];
  const std::string cid = cidOf(passenger);
  // Marked entries take the passenger's record as the server has it now.
  const auto marked = indexOfPassenger(selectPassengers, cid);
  // The refresh happens while the row is built, so an edited passenger's new record enters the
  // marked and the ordered list once its row is drawn.
  if (marked) selectPassengers[*marked] = passenger;
  cell->setAccessoryType(marked ? ui::TableViewCellAccessoryType::Checkmark
                                : ui::TableViewCellAccessoryType::None);
  if (auto ordered = indexOfPassenger(confirmPassengers, cid))
    confirmPassengers[*ordered] = passenger;
  cell->initCellData(passenger);
  if (cell->updateBtn) {
    // A reused cell may still carry the target from an earlier row; without the removal one tap
    // would run the handler more than once.
    cell->updateBtn->removeTarget(this);
    cell->updateBtn->setHidden(!editMode);
    if (editMode) {
      cell->updateBtn->setTag(kUpdateButtonTag + indexPath.section);
      std::weak_ptr<ui::ViewController> weak = weak_from_this();
      cell->updateBtn->addTarget(
          this, "updatePassenger:", ui::kTouchUpInside, [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<TrainPassengerViewController>(weak.lock()))
              self->updatePassenger(sender);
          });
    }
  }
  if (cell->updateImageView) cell->updateImageView->setHidden(!editMode);
  return cell;
}

std::optional<double> TrainPassengerViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kPassengerRowHeight;
}

std::optional<double> TrainPassengerViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int section) {
  return record_sections::headerHeight(section);
}

std::optional<double> TrainPassengerViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int) {
  return record_sections::kFooterHeight;
}

std::shared_ptr<ui::View> TrainPassengerViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int) {
  return record_sections::headerView();
}

void TrainPassengerViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView&, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  // Only sends the request. The row stays until deletionAnswered hears success, so a refusal needs
  // no undoing.
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  if (indexPath.section < 0 || indexPath.section >= static_cast<int>(passengerList.size())) return;
  if (ModelTradeControl::skipByRequest(kPassengerDeleteGate)) return;
  // The CID is read now, because the section may belong to another passenger by the time the
  // answer comes.
  const std::string cid = cidOf(passengerList[static_cast<std::size_t>(indexPath.section)]);
  auto request = PyConn::AsyncRequest(
      std::static_pointer_cast<TrainPassengerViewController>(shared_from_this()), PyConn::baseUrl(),
      {{"application", kDeleteAction},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"linkManNum", cid},
       {"obj_loading", "操作中,请稍等"}});
  deletedIndexPath = indexPath;
  // Lets requestFinished tell which passenger an answer belongs to when several deletions are
  // under way.
  if (request) deletions_[request.get()] = cid;
}

void TrainPassengerViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  const platform::Value& passenger = passengerList[static_cast<std::size_t>(indexPath.section)];
  // There may be no cell if the row is out of view; the checkmark is then set when the row is next
  // built.
  auto cell = table.cellForRowAtIndexPath(indexPath);
  // Unmarking is tried before the limit is checked, so with five marked a tap on one of them still
  // works and leaves four, while a tap on a sixth brings the message.
  if (auto marked = indexOfPassenger(selectPassengers, cidOf(passenger))) {
    selectPassengers.erase(*marked);
    if (cell) cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    return;
  }
  if (selectPassengers.size() >= kMostPassengers) {
    showErrorMsg("最多只能选择5位乘客!");
    return;
  }
  selectPassengers.push_back(passenger);
  if (cell) cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
}
