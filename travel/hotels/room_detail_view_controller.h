// The room booking: rooms of one room type of a hotel for the searched
// stay. It shows the room (picture, type, price, description, offer,
// stay), takes the number of rooms with one guest name a room (each typed
// on the one-text entry screen) and the contact, by default the user, or
// one picked from the address book; "预订" checks the form and books at
// the server. A booking is not paid here: a kept one pops the screen with
// "预订成功".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "travel/common/text_edit_view_controller.h"

class NVPickContactsInfo;
namespace ui {
class Control;
class Label;
class Stepper;
}  // namespace ui

class RoomDetailViewController : public OrinViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public TextEditViewControllerDelegate {
 public:
  static constexpr const char* kNibName = "RoomDetailViewController";
  static constexpr const char* kAction = "QKHotelOrderPub";
  static constexpr const char* kBookingGate = "VUWfwivHanffXtx.Yzv_5458320332_7337263534";
  // A guest or contact text holding a separator of the booking's texts.
  static constexpr const char* kSeparatorInField = "房客或联系人信息中不能含有“|”或“^”，请修改后再试";
  // A room whose price is not a yuan amount.
  static constexpr const char* kBadPrice = "房间价格有误，无法预订";

  explicit RoomDetailViewController(std::string nibName = kNibName);

  // Every field of the hotel but its rooms, the chosen room under "Room",
  // and the stay's startDate and endDate ("yyyy-MM-dd"); set before the push.
  platform::Value roomDic = platform::Value::object();
  // One guest name a room booked.
  std::vector<std::string> roomerListArray;
  // The contact: name and mobile number, kept apart.
  std::string contactPersonName;
  std::string contactMobileNo;

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::View> orderView;
  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Stepper> roomStepper;

  void setRoomDic(const platform::Value& dic) { roomDic = dic; }
  // The contact as the row shows it: name, "|", mobile number.
  std::string contactName() const;
  void setContactName(std::string name, std::string mobile);

  void viewDidLoad() override;
  void viewDidUnload() override;

  // "预订": the checks, then the booking.
  void rightAction();
  void submitAction();
  // The nights from one "yyyy-MM-dd" day to another (local midnights),
  // rounded up; 0 when either is not such a date.
  static int dayCount(const std::string& startDate, const std::string& endDate);
  // The room count control: one guest row more or less.
  void changeNumber(ui::Control& sender);
  // The contact from the address book.
  void pickAbClick();

  void textEditViewController(TextEditViewController& controller, const std::string& text) override;
  void textEditViewControllerDidCancel(TextEditViewController& controller) override;
  bool respondsToTextEditViewControllerDidCancel() const override { return true; }

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelQKHotelOrderPub(const platform::Value& answer);

  int numberOfSectionsInTableView(ui::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  // The room's price for one room and one night, in fen; nothing when it
  // is not a yuan amount.
  std::optional<std::int64_t> roomPriceFen() const;
  // The stay's total in fen: the room's price times the rooms times the nights.
  std::int64_t totalFen() const;

 private:
  const platform::Value& room() const;
  int nights() const;
  void showTotal();
  void openGuestEditor(int row);

  std::shared_ptr<NVPickContactsInfo> contactsPicker_;
};
