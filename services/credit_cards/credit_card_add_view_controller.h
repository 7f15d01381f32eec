// The entry of a credit card not in the user's list "新增信用卡": the
// holder, the number twice (or read once by the card reader, which fills
// both) and the monthly repayment day 1 to 28. Saving builds the card on
// the phone (nothing is sent or stored) and opens its repayment.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"

class JXSelectView;
class LongNumberField;

class CreditCardAddViewController : public OrinViewController,
                                    public ui::TextFieldDelegate,
                                    public ui::PickerViewDataSource,
                                    public ui::PickerViewDelegate {
 public:
  static constexpr int kDays = 28;
  static constexpr int kDropDownButtonTag = 600;

  CreditCardAddViewController();

  std::shared_ptr<ui::TextField> cardName;
  std::shared_ptr<LongNumberField> cardNumber;
  std::shared_ptr<LongNumberField> cardNumber2;
  std::shared_ptr<ui::Button> saveBtn;
  std::shared_ptr<ui::View> section1View;
  std::shared_ptr<JXSelectView> selectview1;
  // The confirmed picker row, 0 to 27: the repayment day less one.
  long huankuanDate = 0;
  // The sliding sheet with the day picker's toolbar and the picker; made
  // on first use.
  std::shared_ptr<ui::View> dateView;
  std::shared_ptr<ui::Toolbar> dateToolbar;
  std::shared_ptr<ui::PickerView> datePicker;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The checks, then the card's repayment.
  void saveBtnClick(ui::Control& sender);
  // Opens the day picker.
  void dropdown(ui::Control& sender);
  void showDatePicker();
  void cancelSelectDate();
  void confirmDate();
  // Reads the card number with the reader into both number fields.
  void swipGetCardNo();
  // Slides the sheet in or out over 0.5 s.
  void showSelectView(const std::shared_ptr<ui::View>& sheet, bool shouldShow);

  // Return in the name moves to the card number a tenth of a second later.
  bool textFieldShouldReturn(ui::TextField& field) override;

  int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
  int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return kDays; }
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override;

  // The message of the first save check that fails; nothing when all pass.
  std::optional<std::string> saveProblem() const;

 private:
  void buildDateView();
};
