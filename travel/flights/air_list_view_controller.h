// The flight list: the flights the server finds between two airports on
// one day, page by page. Each flight is a section whose header sums it up;
// a tap on a header opens that flight's cabins as rows (and closes the one
// open before), a tap on a cabin opens the booking form with everything
// the booking needs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/base_list_view_controller.h"
#include "platform/foundation/value.h"

namespace ui {
class GestureRecognizer;
}

class AirListViewController : public BaseListViewController {
 public:
  static constexpr const char* kAction = "QKAriFlightQuery";
  static constexpr double kHeaderHeight = 60;
  static constexpr double kEmptyHeaderHeight = 20;
  static constexpr double kRowHeight = 42;

  AirListViewController();

  // The flight whose cabins show, or -1. The first flight is open when the
  // list first shows; a refresh keeps the index.
  int openSection = 0;

  void viewDidLoad() override;

  // The page request: "QKAriFlightQuery" for `currentPage` + 1, or, past
  // the last page, nothing and "没有更多信息" 0.8 s later.
  void requestData(const platform::Value& args) override;
  // A cabin row of the open flight.
  std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) override;
  // A tap on a flight's header: opens it, or closes it when it is open.
  void tapHeader(ui::GestureRecognizer& sender);
  // The flight number with its airline's name before it.
  std::string airName(const std::string& flight) const;

  // The booking data of a cabin: the search's city names, the flight's
  // fields, the cabin's, the answer's day and airports, then the first
  // insurance offer, a later field replacing an earlier one. Fields the
  // server did not send are left out.
  platform::Value bookingInfo(int section, int row) const;

  // ---- The table ----
  int numberOfSectionsInTableView(ui::TableView&) override;
  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
  std::optional<double> tableViewHeightForFooterInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                        const ui::IndexPath& indexPath) override;

 private:
  // The flight's cabins; none for a flight the server sent without any.
  const platform::Value& cabinsOf(int section) const;
};
