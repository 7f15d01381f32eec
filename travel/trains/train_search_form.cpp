/*
 * Turns the choices made on a train search form into a server query and opens the train list with
 * the answer. Loading sets the defaults and builds the date panel; the panel and the pushed
 * pickers then write their results into the form's fields and members. A search settles day and
 * band against the current time, copies all criteria into the shared TrainSearchInfo and sends it.
 * The answer arrives in requestFinished, which puts the paging into that same object before the
 * list receives it. viewDidLoad must come first, as it creates that object and the date picker.
 */
#include "travel/trains/train_search_form.h"

#include <algorithm>

#include "app/screens/read_protocol_view_controller.h"
#include "app/widgets/jx_text_field.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "server/global_info.h"
#include "server/models/model_trade_control.h"
#include "travel/trains/departure_band.h"
#include "travel/trains/train_number_list_view_controller.h"
#include "travel/trains/train_order_history_view_controller.h"
#include "travel/trains/train_search_exchange.h"

namespace {

constexpr double kDatePanelSlideSeconds = 0.5;

// A screen whose mode is 640 x 1136 pixels.
bool isTallScreenMode() {
  // Points times scale gives pixels: 320 x 568 points at scale 2 is 640 x 1136 and counts as tall,
  // while 320 x 480 at scale 2 is 640 x 960 and does not. The match is exact, so a larger screen
  // takes the short layout too.
  const auto& device = ui::Device::current();
  return device.screenBounds.width() * device.screenScale == 640 &&
         device.screenBounds.height() * device.screenScale == 1136;
}

// The text also serves as the key for comparing days, so the time within the day drops out of
// every comparison made with it.
std::string dayOf(platform::TimeInterval instant) {
  return GlobalInfo::getStringWithDate(instant, "-");
}

}  // namespace

TrainSearchForm::TrainSearchForm(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("outcityValue", outcityValue);
  declareOutlet("arrcityValue", arrcityValue);
  declareOutlet("outdateValue", outdateValue);
  declareOutlet("typeValue", typeValue);
  declareOutlet("outtimeValue", outtimeValue);
  declareOutlet("nextBtn", nextBtn);
  declareAction("selectOutCity:", &TrainSearchForm::selectOutCity);
  declareAction("selectArrCity:", &TrainSearchForm::selectArrCity);
  declareAction("exchangeCity:", &TrainSearchForm::exchangeCity);
  declareAction("selectOutDate:", &TrainSearchForm::selectOutDate);
  declareAction("confirmDate:", &TrainSearchForm::confirmDate);
  declareAction("selectOutTime:", &TrainSearchForm::selectOutTime);
  declareAction("selectTrainType:", &TrainSearchForm::selectTrainType);
  declareAction("goCityHistory:", &TrainSearchForm::goCityHistory);
  declareAction("showOrderList:", &TrainSearchForm::showOrderList);
  declareAction("readAgreement:", &TrainSearchForm::readAgreement);
  declareAction("searchTrain:", &TrainSearchForm::searchTrain);
}

std::string TrainSearchForm::dateFieldText(platform::TimeInterval date) {
  // A date without a weekday name still gives its day, followed by the four spaces.
  return platform::format("%@    %@", dayOf(date),
                          GlobalInfo::getWeekdayWithDate(date).value_or(""));
}

void TrainSearchForm::viewDidLoad() {
  setTitle("火车票");
  OrinViewController::viewDidLoad();
  setFor7();
  initBackTitle(*this, "back");
  furnish();
  // The pictures behind the form's two groups of rows.
  if (auto panel = ui::Image::named("v2_label_bg.png")) {
    // Index 0 puts each picture beneath what the view already holds, so the fields stay visible.
    // The first ends at 10 + 80 = 90 and the second starts at 100, so they do not overlap.
    for (const ui::Rect& frame : {ui::Rect{10, 10, 300, 80}, ui::Rect{10, 100, 300, 120}}) {
      auto picture = std::make_shared<ui::ImageView>(panel->stretchable(5, 5));
      picture->setFrame(frame);
      view()->insertSubview(picture, 0);
    }
  }
  // Must be set before buildDateView, which takes the picker's limits from it.
  loadMoment_ = GlobalInfo::theDateRelativeTodayWithInterval(0);
  outDate = loadMoment_;
  outdateValue->setText(dateFieldText(outDate));
  buildDateView();
  typeValue->setText("全部");
  trainType = "G|D";
  // Has to exist before a band can be picked, because didSelectedTyainOutTime writes straight
  // through this pointer.
  trainSearchInfo = std::make_shared<TrainSearchInfo>();
  outtimeValue->setText("00:00 - 24:00 (整天)");
  selectedBand = departure_band::kWholeDay;
  outTime.clear();
  addTrainCityToHistory();
}

// ---- The date panel ----

void TrainSearchForm::buildDateView() {
  // slideDateView uses the same two tops as its hidden position, so they have to change together.
  // The tall one lies 88 points lower, the difference between screen heights of 568 and 480.
  const double hiddenTop = isTallScreenMode() ? 503 : 415;
  dateView = std::make_shared<ui::View>(ui::Rect{0, hiddenTop, 320, 480});
  dateView->setAlpha(0);
  dateToolbar = std::make_shared<ui::Toolbar>(ui::Rect{0, 0, 320, 40});
  dateToolbar->setBarStyle(ui::BarStyle::Black);
  // The form owns the panel, which owns the button and its handler; a strong pointer in the
  // handler would close that circle and keep the form alive for good.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto confirm = NVBarButtonItem::withTitle(
      "确定", ui::BarButtonItemStyle::Bordered, "confirmDate:", [weak](ui::BarButtonItem&) {
        auto self = std::static_pointer_cast<TrainSearchForm>(weak.lock());
        if (self) self->takePickedDate();
      });
  // The flexible space takes up the free width and pushes the confirm button to the right edge.
  dateToolbar->setItems(
      {NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace), confirm});
  dateView->addSubview(dateToolbar);
  datePicker = std::make_shared<ui::DatePicker>(ui::Rect{0, 40, 320, 216});
  datePicker->setDatePickerMode(ui::DatePickerMode::Date);
  datePicker->setTag(1);
  datePicker->setBackgroundColor(ui::Color::whiteColor());
  datePicker->setMinimumDate(loadMoment_);
  // 1555200 / 86400 = 18 days, counted from the load moment.
  datePicker->setMaximumDate(loadMoment_ + kBookableSeconds);
  dateView->addSubview(datePicker);
  view()->addSubview(dateView);
}

// Moves the panel by 250 points, between 503 and 253 on a tall screen and between 415 and 165
// otherwise. Alpha changes along with it, so the panel is fully transparent in its lower place.
void TrainSearchForm::slideDateView(bool shown) {
  const bool tall = isTallScreenMode();
  const double top = shown ? (tall ? 253 : 165) : (tall ? 503 : 415);
  // The animation block holds the panel itself and not the form, so it needs nothing from the form
  // once started.
  auto panel = dateView;
  ui::animate(kDatePanelSlideSeconds, 0, ui::kAnimationOptionCurveEaseInOut, [panel, top, shown] {
    ui::Rect frame = panel->frame();
    panel->setFrame({frame.x(), top, frame.width(), frame.height()});
    panel->setAlpha(shown ? 1 : 0);
  });
}

void TrainSearchForm::selectOutDate(ui::Control&) {
  // A form left open past midnight offers no day that has gone by.
  datePicker->setMinimumDate(std::max(loadMoment_, platform::now()));
  // Comes after the new minimum, so the picker receives the travel day with its lower limit
  // already up to date.
  datePicker->setDate(outDate, true);
  datePicker->setHidden(false);
  slideDateView(true);
}

// The declared action and the toolbar button's handler both end in takePickedDate, so a change to
// confirming belongs there.
void TrainSearchForm::confirmDate(ui::Control&) { takePickedDate(); }

void TrainSearchForm::takePickedDate() {
  outDate = datePicker->date();
  outdateValue->setText(dateFieldText(outDate));
  slideDateView(false);
}

// ---- The pickers ----

void TrainSearchForm::pushScreen(const std::shared_ptr<ui::ViewController>& screen) {
  // Without a navigation controller the screen is dropped and the form stays as it is.
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void TrainSearchForm::openStationPicker(const char* index) {
  // Recorded before the picker opens, because searchCityResultReturn gets only a name and needs
  // this to tell which field it belongs to.
  selectIndex = index;
  auto picker = std::make_shared<TrainStationListViewController>();
  picker->searchCityDelegate = std::static_pointer_cast<TrainSearchForm>(shared_from_this());
  // If the picture cannot be loaded, the picker keeps its own background.
  if (auto pattern = ui::Image::named(isTallScreenMode() ? "iphone5_bj" : "iphone4_bj.png"))
    picker->view()->setBackgroundColor(ui::Color::withPattern(pattern));
  pushScreen(picker);
}

void TrainSearchForm::selectOutCity(ui::Control&) { openStationPicker("0"); }

void TrainSearchForm::selectArrCity(ui::Control&) { openStationPicker("1"); }

void TrainSearchForm::exchangeCity(ui::Control&) {
  // Copied before the field is overwritten; with A and B in the fields, skipping the copy would
  // leave B in both.
  const std::string departure = outcityValue->text();
  outcityValue->setText(arrcityValue->text());
  arrcityValue->setText(departure);
  addTrainCityToHistory();
}

void TrainSearchForm::selectOutTime(ui::Control&) {
  auto picker = std::make_shared<TrainOutTimeViewController>();
  picker->delegate = std::static_pointer_cast<TrainSearchForm>(shared_from_this());
  pushScreen(picker);
}

void TrainSearchForm::selectTrainType(ui::Control&) {
  auto picker = std::make_shared<TrainTypeViewController>();
  picker->delegate = std::static_pointer_cast<TrainSearchForm>(shared_from_this());
  pushScreen(picker);
}

void TrainSearchForm::goCityHistory(ui::Control&) {
  auto history = std::make_shared<TrainCityHistoryViewController>();
  history->historyDelegate = std::static_pointer_cast<TrainSearchForm>(shared_from_this());
  pushScreen(history);
}

void TrainSearchForm::showOrderList(ui::Control&) {
  pushScreen(std::make_shared<TrainOrderHistoryViewController>());
}

void TrainSearchForm::readAgreement(ui::Control&) {
  auto notice = std::make_shared<ReadProtocolViewController>();
  notice->fileName = "train_agreement";
  notice->titleStr = "须知";
  notice->rightTitle = "确定";
  pushScreen(notice);
}

// Any other selectIndex changes neither field, yet the pair on show is still recorded.
void TrainSearchForm::searchCityResultReturn(const std::string& stationName) {
  if (selectIndex == "0")
    outcityValue->setText(stationName);
  else if (selectIndex == "1")
    arrcityValue->setText(stationName);
  addTrainCityToHistory();
}

void TrainSearchForm::didSelectedTyainType(const std::vector<std::string>& type) {
  // Needs the label to show and the code to search with, in that order; a shorter answer leaves
  // the earlier choice untouched.
  if (type.size() < 2) return;
  typeValue->setText(type[0]);
  trainType = type[1];
}

void TrainSearchForm::didSelectedTyainOutTime(const std::vector<std::string>& band) {
  if (band.size() < 2) return;
  outtimeValue->setText(band[0]);
  // Narrowed for today when a search goes out, not now.
  selectedBand = band[1];
  // searchTrain writes the chosen band again, so the object holds it even when no band was ever
  // picked.
  trainSearchInfo->setOutTimeOriginal(selectedBand);
}

// Sets both stations at once and records nothing, unlike a swap or a single pick, since the pair
// comes from the history itself.
void TrainSearchForm::didSelectedCity(const platform::Value& cityPair) {
  outcityValue->setText(platform::stringOf(cityPair, TrainCityHistoryViewController::kOutCityKey));
  arrcityValue->setText(
      platform::stringOf(cityPair, TrainCityHistoryViewController::kArrayCityKey));
}

void TrainSearchForm::addTrainCityToHistory() {
  TrainCityHistoryViewController::addTrainCityToHistory(outcityValue->text(), arrcityValue->text());
}

// ---- The search ----

void TrainSearchForm::searchTrain(ui::Control&) {
  // When the gate says to skip, the method ends before the form or the search object is changed.
  if (ModelTradeControl::skipByRequest(train_search::kGate)) return;
  // Read once and used for every comparison below, so that midnight cannot fall between two of
  // them.
  const platform::TimeInterval now = platform::now();
  // A form left open past midnight still holds a day that has gone by,
  // whose trains have all left: the search goes from today at the
  // earliest, and the form shows the day it searched. ("yyyy-MM-dd" texts
  // sort as their days.)
  if (dayOf(outDate) < dayOf(now)) {
    outDate = now;
    outdateValue->setText(dateFieldText(outDate));
  }
  // Worked out for today whatever the travel day is; an empty result means that nothing of the
  // band is left today.
  const auto bookable = departure_band::bookableToday(selectedBand, now);
  const std::string day = dayOf(outDate);
  const bool today = day == dayOf(now);
  // Only a search on today can stop here. For a later day an empty result is no obstacle, because
  // the chosen band goes along separately as outTimeOriginal.
  if (today && !bookable && !searchesWhenNothingIsLeftToday()) {
    showErrorMsg("查询结果为空!");
    return;
  }
  // Reached with nothing left either on a later day or in a form that searches anyway; the marker
  // then stands in for the narrowed band.
  outTime = bookable.value_or(departure_band::kNothingLeft);
  // A reference to the shared object, so a list that was given it sees these values too. All
  // criteria are written before sending, leaving none from an earlier search.
  TrainSearchInfo& info = *trainSearchInfo;
  info.setOutCity(outcityValue->text());
  info.setArrCity(arrcityValue->text());
  info.setOutDateStr(day);
  info.setOutDate(outDate);
  info.setTrainType(trainType);
  info.setOutTime(outTime);
  info.setOutTimeOriginal(selectedBand);
  // Passes the form itself as the receiver, whose requestFinished takes the answer.
  train_search::send(std::static_pointer_cast<TrainSearchForm>(shared_from_this()), info, "");
}

void TrainSearchForm::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer to some other request is dropped without a message; only after this check do its
  // response code and description concern the form.
  if (platform::stringOf(*answer, "application") != kAction) return;
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  // The bean and the trains are used by reference while `answer` is still in scope; keeping either
  // beyond this method would need a copy.
  const platform::Value& bean = train_search::resultBean(*answer);
  const platform::Value* trains = train_search::trains(bean);
  if (!trains) {
    showErrorMsg("查询结果为空!");
    return;
  }
  // Offers are compared as numbers and not as texts, so "10" and "10.0" both match. Without a
  // match the form's own fallback is handed on.
  const std::string cost = train_search::insureCost(bean, [](const std::string& insure) {
                             return platform::text::doubleValue(insure) == kFormInsureOffer;
                           }).value_or(insureCostWithoutOffer());
  // Done before the list opens, because the list gets this same object and pages on from what it
  // holds.
  train_search::takePaging(*trainSearchInfo, bean);
  handleGetTrainNumberInfo(*trains, cost);
}

void TrainSearchForm::handleGetTrainNumberInfo(const platform::Value& trains,
                                               const std::string& cost) {
  auto list = std::make_shared<TrainNumberListViewController>();
  list->setTitle(platform::format("%@ - %@", outcityValue->text(), arrcityValue->text()));
  list->setTrainList(trains);
  // Shared and not copied. The next search overwrites the day in it from the form's own outDate,
  // so a day the list moved to does not carry over into that search.
  list->setTrainSearchInfo(trainSearchInfo);
  list->setInsureCost(cost);
  pushScreen(list);
}
