// The flight search form "机票预订": the departure and arrival airports
// chosen in the airport picker and the flight date in the date picker
// (today or later). The search checks the three choices and opens the
// flight list; a second control opens the flight-order query.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/date_picker_view.h"
#include "platform/ui/text_input.h"
#include "travel/flights/airport_view_controller.h"

class CustomTextField;
class PickerShadowView;
namespace ui {
class Button;
class Control;
}  // namespace ui

class PlaneViewController : public OrinViewController,
                            public ui::TextFieldDelegate,
                            public AirportViewControllerDelegate,
                            public DatePickerViewViewDelegate {
 public:
  // The fields' tags: what a tap on them opens.
  static constexpr int kStartFieldTag = 1;
  static constexpr int kEndFieldTag = 2;
  static constexpr int kDateFieldTag = 3;

  PlaneViewController();

  // The chosen airports' codes; empty until chosen.
  std::string startCode;
  std::string endCode;
  std::shared_ptr<CustomTextField> startTextField;
  std::shared_ptr<CustomTextField> endTextField;
  std::shared_ptr<CustomTextField> dateTextField;
  std::shared_ptr<ui::Button> submitBtn;
  // The date picker's cover, made on first use.
  std::shared_ptr<PickerShadowView> pickerShadowView;

  void viewDidLoad() override;

  // A tap on a field opens the airport picker (tags 1 and 2) or the date
  // picker (3 and above); no field is ever typed into.
  bool textFieldShouldBeginEditing(ui::TextField& field) override;
  void showPickerView();

  // ---- The date picker ----
  void datePickerViewSelectedDate(DatePickerView& picker,
                                  platform::TimeInterval selectedDate) override;
  // Today: no earlier day is offered (and no latest one is set).
  std::optional<platform::TimeInterval> datePickerViewMinDate(DatePickerView& picker) override;
  void datePickerViewHide(ui::Control& panel) override;

  // ---- The airport picker ----
  // An airport equal (by code) to the other end is refused with an alert.
  void airportViewController(AirportViewController& picker, const std::string& selectAirportName,
                             const std::string& airportCode, bool isStartPlace) override;

  // The three choices in order; the first missing one shows its field's
  // placeholder.
  bool checkArgs();
  void submitAction(ui::Control& sender);
  void goOrderHistory(ui::Control& sender);
};
