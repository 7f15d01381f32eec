// The hotel detail "酒店详情": one hotel for the searched stay, under its
// pictures and name: the score and reviews, the address, the amenities,
// the traffic and the introduction (the last three open whole in the
// long-text viewer), then its room types, each opening the room booking.
// A button calls the hotel's booking telephone.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

namespace ui {
class Button;
class Control;
}  // namespace ui

class HotelDetailViewController : public OrinViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  static constexpr const char* kNibName = "HotelDetailViewController";
  static constexpr const char* kAction = "QKHotelPub";

  explicit HotelDetailViewController(std::string nibName = kNibName);

  // The hotel as the server sent it; empty until the first good answer.
  platform::Value detailDic = platform::Value::object();
  // The request's HotelId, startDate and endDate.
  platform::Value argDics = platform::Value::object();
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Button> callBtn;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Asks the server for the hotel {HotelId, startDate, endDate}.
  void requestHotelDetail(const platform::Value& args);
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelQKHotelPub(const platform::Value& answer);
  // Calls the hotel's booking telephone (the phone asks first).
  void callBtnAction(ui::Control& sender);
  // The star class of a code (as the hotel list shows it).
  static std::string starMsg(const std::string& starCode);

  int numberOfSectionsInTableView(ui::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  const platform::Value& rooms() const;
};

// A title-and-value row of the hotel screens: title 14 pt, value 12 pt on
// up to two lines, no highlight; reused under "cellId".
std::shared_ptr<ui::TableViewCell> hotelTextCell(ui::TableView& tableView);
