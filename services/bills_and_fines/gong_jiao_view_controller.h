// The utility bill "公共缴费": the bill type, the billing company (from the
// server's list for the type) and the account type are picked; the bill's
// barcode is scanned. The company tells how its codes are built (length,
// where the amount in fen and the billing period stand); a code that fits
// shows its amount and period, and the next button hands the bill to the
// checkout, paid by card.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device/zbar_scan_view_controller.h"
#include "app/screens/orin_view_controller.h"
#include "app/widgets/custom_picker_view.h"
#include "app/widgets/date_picker_view.h"
#include "platform/foundation/value.h"
#include "platform/ui/text_input.h"

class PickerShadowView;
namespace ui {
class Button;
class Control;
class Label;
}  // namespace ui

class GongJiaoViewController : public OrinViewController,
                               public ui::TextFieldDelegate,
                               public CustomPickerViewDelegate,
                               public DatePickerViewViewDelegate,
                               public ZbarViewDelegate {
 public:
  static constexpr const char* kNibName = "GongJiaoViewController";
  static constexpr const char* kAction = "ChargeOrganizationCode";
  static constexpr const char* kMerchantId = "0004000000";
  // The fields' tags.
  static constexpr int kPayTypeTag = 1;
  static constexpr int kCompanyTag = 2;
  static constexpr int kAccountTypeTag = 4;
  static constexpr int kBillMonthTag = 8;

  explicit GongJiaoViewController(std::string nibName = kNibName);

  // The chosen bill type, company and account type (their keys).
  std::string payType = "04";
  std::string payCompany;
  std::string accuntType = "3";
  // What the last code that fitted holds: the amount in fen and the
  // period "yyyyMM".
  std::int64_t billAmt = 0;
  std::string billDateStr;
  // The companies of the bill type by code, and the one picked last.
  platform::Value payCompanyDic = platform::Value::object();
  platform::Value selectCompanyDic = platform::Value::object();
  // The tag of the field whose picker is open.
  std::int64_t textFieldType = 0;
  std::shared_ptr<PickerShadowView> pickerShadowView;

  std::shared_ptr<ui::TextField> payTypeTextField;
  std::shared_ptr<ui::TextField> payCompanyTextField;
  std::shared_ptr<ui::TextField> accuntTypeTextField;
  std::shared_ptr<ui::TextField> billDateTextField;
  std::shared_ptr<ui::TextField> accountTextField;
  std::shared_ptr<ui::Label> amtLabel;
  std::shared_ptr<ui::Label> dateLabel;
  std::shared_ptr<ui::Button> nextBtn;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The next button: the checks, then the bill to the checkout.
  void doneAction(ui::Control& sender);
  // Opens the scanner.
  void barCodeAction();
  void requestCompanyCode();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelChargeOrganizationCode(const platform::Value& answer);
  // The scanner's code, read by the picked company's rules.
  void zbarcodeReaded(const std::string& text) override;
  // Clears the scan and asks the user to check the bill's company.
  void remindBillCodeValid();
  void clearAmtDateLabel();
  // A touch on the screen ends editing.
  void touchesBegan();

  // The fields open the scanner or a picker, never the keyboard.
  bool textFieldShouldBeginEditing(ui::TextField& field) override;

  std::optional<std::string> customPickerViewTitle(CustomPickerView& picker) override;
  platform::Value customPickerSourceArray(CustomPickerView& picker) override;
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView& picker, int component) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView& picker) override;
  void customPickerViewKeysValues(CustomPickerView& picker, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView& picker) override;
  void datePickerViewSelectedDate(DatePickerView& picker, platform::TimeInterval selectedDate) override;
  void datePickerViewHide(ui::Control& panel) override;

  // The billing period "yyyyMM" of the period digits of a code, in the
  // month `thisMonth` ("yyyy-MM"): 6 digits are the period, 4 digits
  // (yyMM) take this century, 3 digits (the year's last digit and MM) this
  // year or the year before (across a decade too). Nothing for digits of
  // another count, a year digit out of that range, or a period that is not
  // a month or lies after this month.
  static std::optional<std::string> billPeriod(const std::string& digits, const std::string& thisMonth);
  // The first and last position of a company's "a-b" rule when both are
  // numbers, a <= b, and b lies within a code of `length` characters.
  static std::optional<std::pair<std::size_t, std::size_t>> codeSpan(const std::string& rule, std::size_t length);

 private:
  void showPicker();
  void hidePicker();
  std::shared_ptr<ui::TextField> fieldWithTag(std::int64_t tag) const;
};
