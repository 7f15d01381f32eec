/*
 * Leads from the choice of bill type, company and account type, through the scan of the bill's
 * barcode, to a payment order. The bill type decides which companies are requested, and the chosen
 * company's record says how long a code is and where amount and period sit in it, so the company
 * comes before the scan. textFieldType remembers which field opened the picker; the picker's
 * callbacks read it to choose their data and the field to fill. Code, amount and period are set by
 * a scan and cleared together, which the final check relies on.
 */
#include "services/bills_and_fines/gong_jiao_view_controller.h"

#include "app/widgets/picker_shadow_view.h"
#include "app/widgets/utils.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/models/order_hand_off.h"
#include "server/py_conn.h"

namespace {

constexpr const char* kCompanyListGate = "ChargeOrganizationCode.Req_1111111111_1111111111";

bool billDigitsOnly(const std::string& text) {
  // Refusing the empty text matters to the callers: std::stoul and std::stoi throw when they find
  // no digit.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The leading decimal digits of the text as a number (no digits: 0).
std::int64_t billLeadingNumber(const std::string& text) {
  std::int64_t number = 0;
  for (char c : text) {
    // The bound leaves room for one more step, times ten plus at most 9, so the number can't
    // overflow; a longer run of digits ends here with what was read so far.
    if (c < '0' || c > '9' || number > (INT64_MAX - 9) / 10) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

GongJiaoViewController::GongJiaoViewController(std::string nibName) : OrinViewController(std::move(nibName)) {
  // Outlets are bound by these texts, not by the member names. One may be null before loading and
  // is null again after viewDidUnload, hence the tests before each use.
  declareOutlet("payTypeTextField", payTypeTextField);
  declareOutlet("payCompanyTextField", payCompanyTextField);
  declareOutlet("accuntTypeTextField", accuntTypeTextField);
  declareOutlet("billDateTextField", billDateTextField);
  declareOutlet("accountTextField", accountTextField);
  declareOutlet("amtLabel", amtLabel);
  declareOutlet("dateLabel", dateLabel);
  declareOutlet("nextBtn", nextBtn);
  declareAction("doneAction:", &GongJiaoViewController::doneAction);
}

void GongJiaoViewController::viewDidLoad() {
  setTitle("公共缴费");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("gongjiao");
  if (nextBtn) {
    nextBtn->setBackgroundImage(Utils::createImageWithColor(ui::Color::rgb255(230, 66, 57)));
    nextBtn->layer().cornerRadius = 2;
  }
  // The tags tell the picker fields apart later. accountTextField gets none: it is recognised by
  // its address and opens the scanner.
  const std::pair<std::shared_ptr<ui::TextField>, int> tagged[] = {
      {payTypeTextField, kPayTypeTag}, {payCompanyTextField, kCompanyTag},
      {accuntTypeTextField, kAccountTypeTag}, {billDateTextField, kBillMonthTag}};
  for (const auto& [field, tag] : tagged) {
    if (field) field->setTag(tag);
  }
  // The key that is sent and the text that is shown are set in pairs, here and in the picker's
  // callback. payType needs its value before requestCompanyCode below, which sends it.
  payType = "04";
  if (payTypeTextField) payTypeTextField->setText("电费");
  payCompany.clear();
  if (payCompanyTextField) payCompanyTextField->setText("");
  accuntType = "3";
  if (accuntTypeTextField) accuntTypeTextField->setText("账单号码");
  payCompanyDic = platform::Value::object();
  selectCompanyDic = platform::Value::object();
  requestCompanyCode();
}

void GongJiaoViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // Just the controls are let go; the chosen keys and the scanned values stay in their members.
  payTypeTextField.reset();
  payCompanyTextField.reset();
  accuntTypeTextField.reset();
  billDateTextField.reset();
  accountTextField.reset();
  amtLabel.reset();
  dateLabel.reset();
  nextBtn.reset();
}

std::shared_ptr<ui::TextField> GongJiaoViewController::fieldWithTag(std::int64_t tag) const {
  // Searches the picker fields alone, and passes over those not loaded.
  for (const auto& field : {payTypeTextField, payCompanyTextField, accuntTypeTextField, billDateTextField}) {
    if (field && field->tag() == tag) return field;
  }
  return nullptr;
}

void GongJiaoViewController::touchesBegan() { view()->endEditing(true); }

// ---- The companies ----

void GongJiaoViewController::requestCompanyCode() {
  if (ModelTradeControl::skipByRequest(kCompanyListGate)) return;
  // The former type's companies, the choice among them and the scan go before the request leaves.
  // With payCompany empty, doneAction refuses an order until a company of the new type is chosen.
  payCompanyDic = platform::Value::object();
  payCompany.clear();
  if (payCompanyTextField) payCompanyTextField->setText("");
  clearAmtDateLabel();
  PyConn::AsyncRequest(std::static_pointer_cast<GongJiaoViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction}, {"bill_type", payType}, {"obj_loading", "数据加载中..."}});
}

void GongJiaoViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer for another application is dropped without a message.
  if (platform::stringOf(*answer, "application") == kAction) handelChargeOrganizationCode(*answer);
}

void GongJiaoViewController::handelChargeOrganizationCode(const platform::Value& answer) {
  // Success is told twice: respCode for the answer as a whole, then resultCode inside "result". If
  // either is not "0000", its own message is shown and the list stays empty, as the request left
  // it.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  const platform::Value* result = platform::member(answer, "result");
  // Stands in for a missing "result", so that it takes the failure path instead of a null pointer
  // being read.
  const platform::Value noResult = platform::Value::object();
  if (platform::stringOf(result ? *result : noResult, "resultCode") != "0000") {
    showErrorMsg(platform::stringOf(result ? *result : noResult, "message"));
    return;
  }
  // Anything but a list of records adds nothing.
  const platform::Value* companies = platform::member(answer, "resultBean");
  if (!companies || !companies->is_array()) return;
  for (const auto& company : *companies) {
    // The code becomes the key that the picker gives back and the order carries. Of two records
    // with one code the later stays; a record without a code is kept under "(null)", and an entry
    // that is no record or has an empty code is left out.
    const platform::Value* code = platform::member(company, "code");
    const std::string key = code ? platform::textOf(*code) : std::string("(null)");
    if (!company.is_object() || key.empty()) continue;
    payCompanyDic[key] = company;
  }
}

// ---- Fields and pickers ----

bool GongJiaoViewController::textFieldShouldBeginEditing(ui::TextField& field) {
  // Each path answers false, so the keyboard never opens: the values come from the scanner or a
  // picker.
  if (&field == accountTextField.get()) {
    barCodeAction();
    return false;
  }
  view()->endEditing(true);
  // Has to be set before showPicker, because the picker type and the callbacks' answers depend on
  // it.
  textFieldType = field.tag();
  if (textFieldType == kCompanyTag && payCompanyDic.empty()) {
    showErrorMsg("暂无数据");
    return false;
  }
  showPicker();
  return false;
}

void GongJiaoViewController::showPicker() {
  view()->endEditing(true);
  auto nav = navigationController();
  if (!nav) return;
  // Made once and reused for the picker fields. It lies in the navigation controller's view, not
  // in this screen's, and takes its size from there.
  if (!pickerShadowView) {
    pickerShadowView = std::make_shared<PickerShadowView>(nav->view()->bounds());
    pickerShadowView->setDelegate(std::static_pointer_cast<GongJiaoViewController>(shared_from_this()));
    nav->view()->addSubview(pickerShadowView);
  }
  // The bill month asks for type 1, whose choice arrives in datePickerViewSelectedDate; the other
  // fields ask for type 0 and are answered in customPickerViewKeysValues.
  pickerShadowView->setPickerType(textFieldType == kBillMonthTag ? 1 : 0);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

void GongJiaoViewController::hidePicker() {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

std::optional<std::string> GongJiaoViewController::customPickerViewTitle(CustomPickerView&) {
  switch (textFieldType) {
    case kPayTypeTag:
      return "缴费类型";
    case kCompanyTag:
      return "收费机构";
    case kAccountTypeTag:
      return "账号类型";
    default:
      return "未知";
  }
}

platform::Value GongJiaoViewController::customPickerSourceArray(CustomPickerView&) {
  // The picker gets one column, a dictionary from key to entry; it stays empty when the named list
  // can't be had.
  platform::Value column = platform::Value::object();
  if (textFieldType == kPayTypeTag) column = getDataList("GongJiaoPayType").value_or(column);
  else if (textFieldType == kCompanyTag) column = payCompanyDic;
  else if (textFieldType == kAccountTypeTag) column = getDataList("GongJiaoAccountType").value_or(column);
  return platform::Value::array({column});
}

std::optional<std::string> GongJiaoViewController::customPickerViewKeyInComponent(CustomPickerView&, int) {
  // The key chosen so far for the open field; a field without a keyed list gives the empty text.
  if (textFieldType == kPayTypeTag) return payType;
  if (textFieldType == kCompanyTag) return payCompany;
  if (textFieldType == kAccountTypeTag) return accuntType;
  return std::string();
}

std::optional<bool> GongJiaoViewController::customPickerViewItemIsIncrease(CustomPickerView&) { return true; }

void GongJiaoViewController::customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                                        const platform::Value& values) {
  hidePicker();
  // Without a chosen key and value the fields keep what they had; the picker is closed in either
  // case.
  if (keys.empty() || !values.is_array() || values.empty()) return;
  const platform::Value& value = values[0];
  std::string shown;
  if (value.is_object()) {
    shown = platform::stringOf(value, "name");
    if (textFieldType == kCompanyTag) {
      // The record's "clength", "cmoney" and "cdate" are the rules by which zbarcodeReaded later
      // takes the code apart.
      for (const auto& [key, entry] : value.items()) selectCompanyDic[key] = entry;
    }
  } else {
    shown = platform::asString(value);
  }
  if (textFieldType == kAccountTypeTag) {
    if (accuntTypeTextField) accuntTypeTextField->setText(shown);
    accuntType = keys.front();
  } else if (textFieldType == kCompanyTag) {
    if (payCompanyTextField) payCompanyTextField->setText(shown);
    payCompany = keys.front();
    // A code scanned before was cut by the former company's rules, so it can't stand. The account
    // type above clears nothing, since no rule of the scan depends on it.
    clearAmtDateLabel();
  } else if (textFieldType == kPayTypeTag) {
    if (payTypeTextField) payTypeTextField->setText(shown);
    payType = keys.front();
    // Comes after payType is set, because the request sends it.
    requestCompanyCode();
  }
}

void GongJiaoViewController::customPickerViewHide(CustomPickerView&) { hidePicker(); }

void GongJiaoViewController::datePickerViewSelectedDate(DatePickerView&, platform::TimeInterval selectedDate) {
  hidePicker();
  // Shown in the field only: the period of the order is billDateStr, which comes from the scan.
  if (billDateTextField) billDateTextField->setText(platform::formatDate(selectedDate, "yyyyMM"));
}

void GongJiaoViewController::datePickerViewHide(ui::Control&) { hidePicker(); }

// ---- The scan ----

void GongJiaoViewController::barCodeAction() {
  // Cleared before the scanner opens, so that coming back without a scan leaves no earlier bill to
  // be ordered.
  clearAmtDateLabel();
  auto nav = navigationController();
  if (!nav) return;
  auto scanner = std::make_shared<ZbarScanViewController>();
  scanner->setDelegate(std::static_pointer_cast<GongJiaoViewController>(shared_from_this()));
  scanner->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(scanner, true);
}

std::optional<std::pair<std::size_t, std::size_t>> GongJiaoViewController::codeSpan(const std::string& rule,
                                                                                   std::size_t length) {
  // A rule is "first-last", counted from 0 with both ends included. For a code of 24 characters
  // "12-19" gives the pair 12 and 19, eight characters, while "12-24" gives nothing because the
  // last position is 23.
  const std::vector<std::string> ends = platform::text::split(rule, "-");
  // At most six digits an end keeps std::stoul within its range, whatever the server sends.
  if (ends.size() != 2 || !billDigitsOnly(ends[0]) || !billDigitsOnly(ends[1]) || ends[0].size() > 6 ||
      ends[1].size() > 6)
    return std::nullopt;
  const std::size_t first = std::stoul(ends[0]);
  const std::size_t last = std::stoul(ends[1]);
  if (first > last || last >= length) return std::nullopt;
  return std::make_pair(first, last);
}

std::optional<std::string> GongJiaoViewController::billPeriod(const std::string& digits,
                                                              const std::string& thisMonth) {
  // thisMonth has to look like "2024-03": digits at 0 to 3 and at 5 to 6. The character between is
  // not examined.
  if (!billDigitsOnly(digits) || thisMonth.size() != 7 || !billDigitsOnly(thisMonth.substr(0, 4)) ||
      !billDigitsOnly(thisMonth.substr(5, 2)))
    return std::nullopt;
  const int year = std::stoi(thisMonth.substr(0, 4));
  std::string period;
  if (digits.size() == 6) {
    period = digits;
  } else if (digits.size() == 4) {
    // The century is this year's: "2403" read in 2024 becomes "202403".
    period = thisMonth.substr(0, 2) + digits;
  } else if (digits.size() == 3) {
    // The year's last digit: this year's, or the year before's, also when
    // that year lies in the decade before (9 in a year ending in 0).
    const int back = ((year % 10) - (digits[0] - '0') + 10) % 10;
    // In 2024 "403" gives back 0 and "202403", "312" gives back 1 and "202312", and "212" gives
    // back 2 and is refused. In 2030 "912" gives (0 - 9 + 10) % 10 = 1, so "202912".
    if (back > 1) return std::nullopt;
    period = std::to_string(year - back) + digits.substr(1);
  } else {
    return std::nullopt;
  }
  const int month = std::stoi(period.substr(4, 2));
  if (period.size() != 6 || month < 1 || month > 12) return std::nullopt;
  const std::string current = thisMonth.substr(0, 4) + thisMonth.substr(5, 2);
  // Both texts are year and month in six digits, so comparing them as text orders them by date. In
  // March 2024 "202403" passes and "202404" is refused.
  if (period > current) return std::nullopt;
  return period;
}

void GongJiaoViewController::zbarcodeReaded(const std::string& text) {
  if (auto nav = navigationController()) nav->popViewController(true);
  // Counted in UTF-16 units, as the substrings below are, so that the length and the positions of
  // the company's rules mean the same characters.
  const std::size_t length = platform::text::utf16Length(text);
  const std::int64_t expected = platform::text::intValue(platform::stringOf(selectCompanyDic, "clength"));
  // The code goes into the order's remark, whose fields "|" separates.
  if (expected != static_cast<std::int64_t>(length) || text.find('|') != std::string::npos) {
    remindBillCodeValid();
    return;
  }
  // With no company ever chosen the rules are empty texts, which codeSpan refuses, so such a scan
  // ends in the reminder at the latest here.
  auto money = codeSpan(platform::stringOf(selectCompanyDic, "cmoney"), length);
  auto date = codeSpan(platform::stringOf(selectCompanyDic, "cdate"), length);
  if (!money || !date) {
    remindBillCodeValid();
    return;
  }
  if (accountTextField) accountTextField->setText(text);
  // Both ends belong to the span, hence the plus 1. The digits are hundredths of a yuan:
  // "00012345" gives 12345, shown as 123.45. billAmt stays a whole number; the division serves the
  // label alone.
  billAmt = billLeadingNumber(platform::text::utf16Substring(text, money->first, money->second - money->first + 1));
  if (amtLabel) amtLabel->setText(platform::format("金额：%0.2f元", static_cast<double>(billAmt) / 100));
  const std::string digits = platform::text::utf16Substring(text, date->first, date->second - date->first + 1);
  auto period = billPeriod(digits, platform::formatDate(platform::now(), "yyyy-MM"));
  // The code and amount fields are already filled at this point; the reminder empties them again,
  // so a scan that fails here leaves nothing to order.
  if (!period || billAmt <= 0) {
    remindBillCodeValid();
    return;
  }
  billDateStr = *period;
  if (dateLabel) dateLabel->setText(platform::format("账期：%@", billDateStr));
}

void GongJiaoViewController::remindBillCodeValid() {
  // Clears first, then names the company shown in the field, as the likeliest cause is a bill of
  // another company. The alert has no delegate, so nothing follows its button.
  clearAmtDateLabel();
  auto alert = std::make_shared<ui::AlertView>(
      "提示",
      platform::format("请确认您的账单是否归属于【%@】！", payCompanyTextField ? payCompanyTextField->text() : ""),
      std::weak_ptr<ui::AlertViewDelegate>(), "确定");
  alert->show();
}

void GongJiaoViewController::clearAmtDateLabel() {
  // The three fields and the two values go together. doneAction tests only the code's text, so a
  // code left behind would pass with an amount of 0 and no period.
  if (accountTextField) accountTextField->setText("");
  if (amtLabel) amtLabel->setText("");
  if (dateLabel) dateLabel->setText("");
  billAmt = 0;
  billDateStr.clear();
}

// ---- The order ----

void GongJiaoViewController::doneAction(ui::Control&) {
  // Checked in this order, and the first empty value shows its field's placeholder as the message.
  // Type and account type have defaults from viewDidLoad, so it is mostly the company that is
  // missing.
  const std::pair<const std::string*, std::shared_ptr<ui::TextField>> checks[] = {
      {&payType, payTypeTextField}, {&payCompany, payCompanyTextField}, {&accuntType, accuntTypeTextField}};
  for (const auto& [value, field] : checks) {
    if (value->empty()) {
      showErrorMsg(field ? field->placeholder() : std::string());
      return;
    }
  }
  const std::string code = accountTextField ? accountTextField->text() : std::string();
  // This also covers amount and period: the field can't be typed into, and a code stays in it only
  // after a scan that gave both.
  if (code.empty()) {
    showErrorMsg(accountTextField ? accountTextField->placeholder() : std::string());
    return;
  }
  // The amount goes over in hundredths of a yuan, as scanned. The remark joins type, account type,
  // company, code and period, each followed by "|": with type 04, account type 3, company 88 and
  // period 202403 it reads "04|3|88|", the code, then "|202403|".
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = title(),
                .productId = "0000000000",
                .mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""),
                .orderAmount = billAmt,
                .orderDesc = code,
                .orderRemark = platform::format("%@|%@|%@|%@|%@|", payType, accuntType, payCompany, code, billDateStr),
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}}});
  goOrderView();
}
