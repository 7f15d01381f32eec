/*
 * Collects departure, destination and date for a flight search and opens the list of matching
 * flights. The three fields are never typed into: a tap opens the airport screen or the date
 * picker, whose callbacks write the result back. For an airport the field shows the name while
 * startCode or endCode keeps the code, and the two must change together. submitAction runs
 * checkArgs and then passes codes, city names and date to the list. The order history opens
 * separately and needs no filled form.
 */
#include "travel/flights/plane_view_controller.h"

#include "app/screens/base_list_view_controller.h"
#include "app/screens/msg_help.h"
#include "app/widgets/custom_text_field.h"
#include "app/widgets/picker_shadow_view.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation_controller.h"

namespace {

constexpr std::size_t kAirportCodeLength = 3;
constexpr std::size_t kFlightDateTextLength = 10;

}  // namespace

PlaneViewController::PlaneViewController() : OrinViewController("PlaneViewController") {
  registerInputFieldViewKinds();
  declareOutlet("startTextField", startTextField);
  declareOutlet("endTextField", endTextField);
  declareOutlet("dateTextField", dateTextField);
  declareOutlet("submitBtn", submitBtn);
  declareAction("submitAction:", &PlaneViewController::submitAction);
  declareAction("goOrderHistory:", &PlaneViewController::goOrderHistory);
}

void PlaneViewController::viewDidLoad() {
  setTitle("机票预订");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The bar's visibility belongs to the navigation controller and is shared by its screens, so
  // this one switches it on itself, without animation.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  // With empty codes checkArgs refuses the form until both airports have been picked, whatever
  // text the fields show.
  startCode.clear();
  endCode.clear();
  auto self = std::static_pointer_cast<PlaneViewController>(shared_from_this());
  // As their delegate, this screen gets each tap in textFieldShouldBeginEditing before editing
  // starts.
  for (const auto& field : {startTextField, endTextField, dateTextField}) field->setDelegate(self);
  setCornerRadius(*submitBtn, 2);
  submitBtn->setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));
}

// Returns false on each path, so no keyboard appears and the text can come only from the pickers.
// Tags from kDateFieldTag upwards mean the date; lower ones mean an airport.
bool PlaneViewController::textFieldShouldBeginEditing(ui::TextField& field) {
  if (field.tag() >= kDateFieldTag) {
    showPickerView();
    return false;
  }
  auto picker =
      std::dynamic_pointer_cast<AirportViewController>(ui::createScreen("AirportViewController"));
  auto nav = navigationController();
  if (!picker || !nav) return false;
  picker->setDelegate(std::static_pointer_cast<PlaneViewController>(shared_from_this()));
  // Tells the airport screen which end of the trip is being chosen; airportViewController receives
  // the same kind of flag with the result.
  picker->setIsStartPlace(field.tag() == kStartFieldTag);
  nav->pushViewController(picker, true);
  return false;
}

void PlaneViewController::showPickerView() {
  auto nav = navigationController();
  if (!nav) return;
  // Made on the first tap and reused afterwards. The navigation controller's view holds it, so it
  // lies over the bar as well.
  if (!pickerShadowView) {
    pickerShadowView = std::make_shared<PickerShadowView>(nav->view()->bounds());
    pickerShadowView->setDelegate(
        std::static_pointer_cast<PlaneViewController>(shared_from_this()));
    nav->view()->addSubview(pickerShadowView);
  }
  pickerShadowView->setPickerType(1);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

void PlaneViewController::datePickerViewSelectedDate(DatePickerView&,
                                                     platform::TimeInterval selectedDate) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  // Gives ten characters, such as "2024-03-05", which is the length checkArgs asks for.
  dateTextField->setText(platform::formatDate(selectedDate, "yyyy-MM-dd", {}, "zh_Hans_CN"));
}

std::optional<platform::TimeInterval> PlaneViewController::datePickerViewMinDate(DatePickerView&) {
  // Worked out afresh each time the picker asks, so the bound moves on while the form stays open.
  return platform::now();
}

void PlaneViewController::datePickerViewHide(ui::Control&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

void PlaneViewController::airportViewController(AirportViewController&,
                                                const std::string& selectAirportName,
                                                const std::string& airportCode, bool isStartPlace) {
  // The new code is compared with the opposite end. If endCode is "PEK" and "PEK" is picked as the
  // start, the alert appears and the earlier start name and code both stay.
  if (airportCode == (isStartPlace ? endCode : startCode)) {
    MsgHelp::alertTitle("友情提示", "出发地与目的地不可以相同");
    return;
  }
  (isStartPlace ? startTextField : endTextField)->setText(selectAirportName);
  (isStartPlace ? startCode : endCode) = airportCode;
}

bool PlaneViewController::checkArgs() {
  // Points at the first field that fails, in the order start, end, date; null means that all three
  // passed.
  const std::shared_ptr<CustomTextField>* failing = nullptr;
  // The airports are judged by their codes, not by the visible names, because the search sends the
  // codes.
  if (platform::text::utf16Length(startCode) != kAirportCodeLength) {
    failing = &startTextField;
  } else if (platform::text::utf16Length(endCode) != kAirportCodeLength) {
    failing = &endTextField;
  } else if (platform::text::utf16Length(dateTextField->text()) < kFlightDateTextLength) {
    failing = &dateTextField;
  }
  if (!failing) return true;
  // The field's own placeholder serves as the message, so changing that text in the layout also
  // changes the error shown.
  showErrorMsg((*failing)->placeholder());
  return false;
}

void PlaneViewController::submitAction(ui::Control&) {
  if (!checkArgs()) return;
  auto list =
      std::dynamic_pointer_cast<BaseListViewController>(ui::createScreen("AirListViewController"));
  auto nav = navigationController();
  if (!list || !nav) return;
  // Set before the push, so the list finds its search values when it loads. The codes come from
  // the members, the names and the date from the fields.
  list->argDic = {{"startCode", startCode},
                  {"endCode", endCode},
                  {"date", dateTextField->text()},
                  {"startCity", startTextField->text()},
                  {"endCity", endTextField->text()}};
  nav->pushViewController(list, true);
}

void PlaneViewController::goOrderHistory(ui::Control&) {
  auto form = ui::createScreen("PlaneOrderViewController");
  // Pushes only when both the form and a navigation controller exist; otherwise the tap does
  // nothing.
  if (auto nav = navigationController(); form && nav) nav->pushViewController(form, true);
}
