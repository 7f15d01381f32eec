// What the two train search forms share: stations (picked, swapped or
// taken from the searched pairs), a travel day from today to 18 days
// ahead, a train type and a departure band; the search asks the payment
// server for the first page of trains ("GetTrainNumberInfo") and opens the
// train list with it. For a search on today the band is narrowed at every
// search to the trains still bookable (leaving three hours from now or
// later); likewise a day that went by while the form stayed open is
// searched as today. Each form decides its furniture, the insurance cost
// it hands on without an offer, and what a search on today does when
// nothing of the band is left.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/value.h"
#include "travel/trains/train_city_history_view_controller.h"
#include "travel/trains/train_out_time_view_controller.h"
#include "travel/trains/train_search_info.h"
#include "travel/trains/train_station_list_view_controller.h"
#include "travel/trains/train_type_view_controller.h"

class JXTextField;
namespace ui {
class Button;
class Control;
class DatePicker;
class Toolbar;
}  // namespace ui

class TrainSearchForm : public OrinViewController,
                        public SearchCityResutReturnDelegte,
                        public TrainTypeViewDlegate,
                        public TrainOutTimeViewDlegate,
                        public TrainCityHistoryDelegate {
 public:
  static constexpr const char* kAction = "GetTrainNumberInfo";
  // The last bookable day lies this far ahead.
  static constexpr double kBookableSeconds = 1555200;
  // The insurance offer whose cost the form hands to the list.
  static constexpr double kFormInsureOffer = 10;

  std::shared_ptr<JXTextField> outcityValue;
  std::shared_ptr<JXTextField> arrcityValue;
  std::shared_ptr<JXTextField> outdateValue;
  std::shared_ptr<JXTextField> typeValue;
  std::shared_ptr<JXTextField> outtimeValue;
  std::shared_ptr<ui::Button> nextBtn;

  // The travel day (only its day counts), now at first.
  platform::TimeInterval outDate = 0;
  // "G|D" (all), "G" or "D".
  std::string trainType;
  // The band as chosen on the band picker; the whole day until then.
  std::string selectedBand;
  // The band the last search worked out for today (empty before one).
  std::string outTime;
  // Which station the open station picker fills: "0" departure, "1" arrival.
  std::string selectIndex;
  std::shared_ptr<TrainSearchInfo> trainSearchInfo;

  // The date panel.
  std::shared_ptr<ui::View> dateView;
  std::shared_ptr<ui::Toolbar> dateToolbar;
  std::shared_ptr<ui::DatePicker> datePicker;

  void viewDidLoad() override;

  // ---- Actions ----
  void selectOutCity(ui::Control& sender);
  void selectArrCity(ui::Control& sender);
  void exchangeCity(ui::Control& sender);
  void selectOutDate(ui::Control& sender);
  void confirmDate(ui::Control& sender);
  void selectOutTime(ui::Control& sender);
  void selectTrainType(ui::Control& sender);
  void goCityHistory(ui::Control& sender);
  void showOrderList(ui::Control& sender);
  void readAgreement(ui::Control& sender);
  void searchTrain(ui::Control& sender);

  // ---- What the pickers hand back ----
  void searchCityResultReturn(const std::string& stationName) override;
  void didSelectedTyainType(const std::vector<std::string>& type) override;
  void didSelectedTyainOutTime(const std::vector<std::string>& outTime) override;
  void didSelectedCity(const platform::Value& cityPair) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // Opens the train list with the first page's trains and the cost.
  void handleGetTrainNumberInfo(const platform::Value& trains, const std::string& cost);
  // Remembers the pair of stations the form shows.
  void addTrainCityToHistory();

  // "2024-05-06    星期一".
  static std::string dateFieldText(platform::TimeInterval date);

 protected:
  explicit TrainSearchForm(std::string nibName);

  // The form's own bar buttons and look of the search button.
  virtual void furnish() = 0;
  // The insurance cost handed on when the answer offers no insurance 10.
  virtual std::string insureCostWithoutOffer() const = 0;
  // Whether a search on today is sent when nothing of the band is left
  // (as a band no train leaves in); if not, it says "查询结果为空!".
  virtual bool searchesWhenNothingIsLeftToday() const = 0;

 private:
  void buildDateView();
  void slideDateView(bool shown);
  // The panel's "确定": the picked day becomes the travel day.
  void takePickedDate();
  void openStationPicker(const char* index);
  void pushScreen(const std::shared_ptr<ui::ViewController>& screen);

  // The moment the form loaded: the date panel's earliest day.
  platform::TimeInterval loadMoment_ = 0;
};
