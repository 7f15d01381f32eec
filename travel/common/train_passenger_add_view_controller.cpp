/*
 * Runs the form that adds or updates one frequent passenger. viewDidLoad fills the fields from
 * passengerInfo, or with defaults when there is no record; the sex buttons and the document type
 * sheet then change isMale and pickerSelectedIndex. Saving goes through formProblem, the
 * repeat-request gate and the login check, whose callback calls send. requestFinished takes the
 * answer and, on success, leaves through leaveAfterPause. Each step asks isEditing afresh, so
 * passengerInfo has to be set before the view loads and keep its kind until the request is sent.
 */
#include "travel/common/train_passenger_add_view_controller.h"

#include <algorithm>

#include "app/widgets/jx_text_field.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {

constexpr const char* kSaveAction = "SaveLinkManInfo";
constexpr const char* kUpdateAction = "UpdateLinkManInfo";
// Both lengths count UTF-16 units, not UTF-8 bytes, and formProblem compares them for equality.
constexpr std::size_t kMobileLength = 11;
constexpr std::size_t kDocumentLength = 18;

}  // namespace

TrainPassengerAddViewController::TrainPassengerAddViewController()
    : OrinViewController("TrainPassengerAddViewController") {
  declareOutlet("name", name);
  declareOutlet("pidType", pidType);
  declareOutlet("pidTypeBtn", pidTypeBtn);
  declareOutlet("pid", pid);
  declareOutlet("mobileNo", mobileNo);
  declareOutlet("maleBtn", maleBtn);
  declareOutlet("femaleBtn", femaleBtn);
  declareOutlet("saveBtn", saveBtn);
  declareAction("savePassengerInfo:", &TrainPassengerAddViewController::savePassengerInfo);
  declareAction("showPickView:", &TrainPassengerAddViewController::showPickView);
  declareAction("maleBtnTouchDown:", &TrainPassengerAddViewController::maleBtnTouchDown);
  declareAction("femaleBtnTouchDown:", &TrainPassengerAddViewController::femaleBtnTouchDown);
}

void TrainPassengerAddViewController::viewDidLoad() {
  setTitle("新增乘客");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // Filled before the branches below, which search the list or read its first entry.
  pidTypes = {"二代身份证"};
  if (isEditing()) {
    name->setText(platform::stringOf(passengerInfo, "CNAME"));
    const std::string type = platform::stringOf(passengerInfo, "PIDTYPE");
    pidType->setText(type);
    pid->setText(platform::stringOf(passengerInfo, "PID"));
    mobileNo->setText(platform::stringOf(passengerInfo, "MOBILENO"));
    // A type that is not in the list leaves pickerSelectedIndex as it was, 0 by default, while the
    // field still shows the record's own text.
    if (auto at = std::find(pidTypes.begin(), pidTypes.end(), type); at != pidTypes.end())
      pickerSelectedIndex = at - pidTypes.begin();
    // Every value other than "男" selects the female button.
    selectSex(platform::stringOf(passengerInfo, "SEX") == "男");
  } else {
    pickerSelectedIndex = 0;
    pidType->setText(pidTypes[0]);
    selectSex(true);
  }
  saveBtn->setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));
  setCornerRadius(*saveBtn, 2);
  // The field takes no typing; its text changes through the sheet.
  pidType->setEnabled(false);
}

// Sets the flag and both images together so that they cannot disagree. send reads isMale, not the
// images.
void TrainPassengerAddViewController::selectSex(bool male) {
  isMale = male;
  maleBtn->setImage(ui::Image::named(male ? "tick_check.png" : "tick.png"));
  femaleBtn->setImage(ui::Image::named(male ? "tick.png" : "tick_check.png"));
}

void TrainPassengerAddViewController::maleBtnTouchDown(ui::Control&) { selectSex(true); }
void TrainPassengerAddViewController::femaleBtnTouchDown(ui::Control&) { selectSex(false); }

// Builds a new sheet and picker on each call. The picker starts on pickerSelectedIndex, so the
// last chosen row is still selected when the sheet opens again.
void TrainPassengerAddViewController::showPickView(ui::Control&) {
  view()->endEditing(true);
  auto self = std::static_pointer_cast<TrainPassengerAddViewController>(shared_from_this());
  auto sheet = std::make_shared<ui::ActionSheet>("请选择证件类型", self, "", "", std::vector<std::string>{"确认"});
  sheet->setTag(kPidTypeSheetTag);
  sheet->setBounds({0, 0, 320, 500});
  pidTypePickView = std::make_shared<ui::PickerView>(ui::Rect{0, 100, 320, 216});
  pidTypePickView->setDataSource(self);
  pidTypePickView->setDelegate(self);
  pidTypePickView->selectRow(static_cast<int>(pickerSelectedIndex), 0, false);
  sheet->addSubview(pidTypePickView);
  sheet->showInView(view());
}

int TrainPassengerAddViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) {
  return static_cast<int>(pidTypes.size());
}

std::optional<std::string> TrainPassengerAddViewController::pickerViewTitleForRowForComponent(ui::PickerView&,
                                                                                            int row, int) {
  // The row is checked while still signed; cast first, a negative row would become a huge index.
  if (row < 0 || row >= static_cast<int>(pidTypes.size())) return std::nullopt;
  return pidTypes[static_cast<std::size_t>(row)];
}

// Only remembers the row. The field's text follows in actionSheetClickedButtonAtIndex, so turning
// the wheel alone changes nothing on the form.
void TrainPassengerAddViewController::pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) {
  pickerSelectedIndex = row;
}

void TrainPassengerAddViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int) {
  // The button index is ignored, because the sheet offers the single choice "确认"; the tag alone
  // tells whether the sheet is this one.
  if (sheet.tag() != kPidTypeSheetTag) return;
  // pickerViewDidSelectRowInComponent stores its row unchecked, so the range is tested here. The
  // size is cast to a signed type to keep a negative index negative in the comparison.
  if (pickerSelectedIndex >= 0 && pickerSelectedIndex < static_cast<long long>(pidTypes.size()))
    pidType->setText(pidTypes[static_cast<std::size_t>(pickerSelectedIndex)]);
}

// Works on UTF-16 units: "张三" has two units in range and passes, while "张三a" fails on 0x61. A
// character outside the basic plane becomes two surrogates, both above 0x9FA5, so it is refused as
// well.
bool TrainPassengerAddViewController::isChineseName(const std::string& text) {
  const std::u16string units = platform::text::toUtf16(text);
  if (units.size() < 2 || units.size() > 4) return false;
  return std::all_of(units.begin(), units.end(), [](char16_t c) { return c >= 0x4E00 && c <= 0x9FA5; });
}

// Returns the first problem found, or nothing when the form may be sent. Empty fields come before
// malformed ones: with an empty document number and a mobile number of 10 digits, the user is told
// about the document number. The alert flag makes savePassengerInfo show a dialog instead of the
// short error message.
std::optional<TrainPassengerAddViewController::Problem> TrainPassengerAddViewController::formProblem() const {
  // An empty field's placeholder says what it wants.
  for (const auto& field : {name, pid, mobileNo}) {
    if (field->text().empty()) return Problem{field->placeholder()};
  }
  if (!isChineseName(name->text())) return Problem{"请输入正确的姓名"};
  if (platform::text::utf16Length(mobileNo->text()) != kMobileLength) return Problem{"输入的手机号码格式错误。", true};
  if (platform::text::utf16Length(pid->text()) != kDocumentLength) return Problem{"输入的证件号码格式错误。", true};
  return std::nullopt;
}

void TrainPassengerAddViewController::savePassengerInfo(ui::Control&) {
  if (auto problem = formProblem()) {
    if (problem->alert) {
      showMessage(*this, problem->message, "提示", "确定", "");
    } else {
      showErrorMsg(problem->message);
    }
    return;
  }
  const bool editing = isEditing();
  // The gate key starts with the action, so adding and updating are gated under separate keys.
  // When the gate says skip, the press ends without a message.
  if (ModelTradeControl::skipByRequest(std::string(editing ? kUpdateAction : kSaveAction) +
                                       ".Req_1111111111_1111111111"))
    return;
  // Nobody signed in: sign-in first; closed without signing in, nothing is sent.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Signing in can outlast this screen, so the callback holds it weakly and sends nothing once it
  // is gone. The fields are read in send, that is, after the login check and not at the press.
  ModelUserInfo::checkLoginStatus([weak](const platform::Value& session) {
    if (auto self = std::static_pointer_cast<TrainPassengerAddViewController>(weak.lock())) self->send(session);
  });
}

// The two numbers differ in role: mobileNo is the signed-in account's number from the session,
// linkManPhone is the passenger's from the form.
void TrainPassengerAddViewController::send(const platform::Value& session) {
  const std::string mobile = platform::stringOf(session, "mobileNo");
  // Without an account number there is nobody to file the passenger under, so nothing is sent.
  if (mobile.empty()) return;
  const bool editing = isEditing();
  platform::Value param = {{"application", editing ? kUpdateAction : kSaveAction}, {"mobileNo", mobile}};
  // CID tells the server which record to update; a new passenger has none yet.
  if (editing) param["linkManNum"] = platform::stringOf(passengerInfo, "CID");
  param["linkManName"] = name->text();
  param["linkManSex"] = isMale ? "男" : "女";
  param["cardType"] = "二代身份证";
  param["cardNum"] = pid->text();
  param["linkManType"] = "成人";
  param["linkManPhone"] = mobileNo->text();
  param["sequenceNum"] = "888";
  param["obj_loading"] = "操作中,请稍等";
  PyConn::AsyncRequest(std::static_pointer_cast<TrainPassengerAddViewController>(shared_from_this()),
                       PyConn::baseUrl(), param);
}

void TrainPassengerAddViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer that names another action is dropped without a message.
  const std::string action = platform::stringOf(*answer, "application");
  if (action != kSaveAction && action != kUpdateAction) return;
  // Only "0000" counts as success. Any other code shows the server's text and stays on the form
  // with the input kept, so the user can correct it and save again.
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  showInfo(platform::stringOf(*answer, "respDesc"));
  leaveAfterPause();
}

void TrainPassengerAddViewController::leaveAfterPause() {
  // The screen takes no touches during the pause; the main thread runs on.
  auto nav = navigationController();
  // Blocking the navigation controller's view covers its bar too, so the back button cannot pop
  // the screen during the pause. Without a controller only this view is blocked.
  std::shared_ptr<ui::View> blocked = nav ? nav->view() : view();
  blocked->setUserInteractionEnabled(false);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  std::weak_ptr<ui::View> weakBlocked = blocked;
  platform::RunLoop::main()->performAfter(
      kLeaveSeconds,
      [weak, weakBlocked] {
        // Touches come back before the check on the screen itself. The navigation view can outlive
        // this screen, and returning first would leave it deaf to touches.
        if (auto v = weakBlocked.lock()) v->setUserInteractionEnabled(true);
        auto self = weak.lock();
        if (!self) return;
        if (auto nav = self->navigationController()) nav->popViewController(true);
      },
      this, "leaveAfterPause");
}
