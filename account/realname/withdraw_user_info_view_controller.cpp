/*
 * Runs the real-name form, either as a step before a withdrawal or on its own, as isGetCash
 * decides. For a withdrawal the server is asked first: a registered name leads on to the card
 * list, and otherwise the hidden form appears. Submitting checks the fields, sends them and, on
 * success, copies the accepted data into the session before the next screen opens. The session's
 * authenFlag decides at each appearance whether the fields can be edited. One picker panel, built
 * on first use, serves two lists selected by currentPickerType.
 */
#include "account/realname/withdraw_user_info_view_controller.h"

#include "account/account_navigation.h"
#include "app/shell/oem.h"
#include "app/widgets/field_text_color.h"
#include "app/widgets/jx_label.h"
#include "app/widgets/jx_text_field.h"
#include "app/widgets/long_number_field.h"
#include "app/widgets/ns_string_valide.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kQueryUserCashTradeKey = "QueryUserCash.Req_1111111111_1111111111";
constexpr const char* kUserUpdateInfoTradeKey = "UserUpdateInfo.Req_1111111111_1111111111";
constexpr const char* kWithdrawalCardList = "WithdrawCardTableViewController";
constexpr const char* kPersonalAccountType = "个人用户";
constexpr std::size_t kIdentityNumberLength = 18;
constexpr platform::TimeInterval kShowListSeconds = 0.4;
constexpr platform::TimeInterval kGoBackSeconds = 2;
constexpr platform::TimeInterval kFocusSeconds = 0.1;
constexpr double kPanelAnimationSeconds = 0.5;
const ui::Color kSubmitButtonColor = ui::Color::rgb255(230, 66, 57);

// The withdrawal agreement; "%@" is the edition's display name.
constexpr const char* kWithdrawalAgreement =
    "1、使用本服务前需实名注册，实名注册信息一经提交不可修改，如确需修改信息，请致电客服热线。\n"
    "2、实名注册成功即可提取%@账户内的资金到指定银行账户，银行账户户名需为用户本人。\n"
    "3、账户内信用卡支付的资金不可提款，仅可用于消费支付。\n";

// A key without a value reads as empty text, so comparisons such as userType with "00" simply
// fail.
std::string sessionText(const char* key) {
  return ModelUserInfo::valueOfUserInfoDicForKey(key).value_or("");
}

// The reply's text under the key, when the reply has one.
std::optional<std::string> replyText(const Value& reply, const char* key) {
  // Absent and null both give nullopt, while empty text still counts as a value. The handlers use
  // the difference to keep a stored value when the reply says nothing about it.
  const Value* v = platform::member(reply, key);
  if (!v || v->is_null()) return std::nullopt;
  return platform::asString(*v);
}

// Moves the focus to the field a moment from now, if it is still there.
template <class Field>
void focusSoon(const std::shared_ptr<Field>& field) {
  // The weak pointer lets the field go with its screen during the delay; the call then does
  // nothing.
  std::weak_ptr<Field> weak = field;
  platform::RunLoop::main()->performAfter(kFocusSeconds, [weak] {
    if (auto f = weak.lock()) f->becomeFirstResponder();
  });
}

}  // namespace

WithdrawUserInfoViewController::WithdrawUserInfoViewController()
    : OrinViewController("WithdrawUserInfoViewController") {
  setTitle("提款到银行账户");
  // The quoted names tie the interface file to these members, so a name changed here has to change
  // there as well.
  declareOutlet("usrView", usrView);
  declareOutlet("realNameTxt", realNameTxt);
  declareOutlet("usrCardNoField", usrCardNoField);
  declareOutlet("certPidTxt", certPidTxt);
  declareOutlet("emailTxt", emailTxt);
  declareOutlet("usrCardNoTextField", usrCardNoTextField);
  declareOutlet("cpyView", cpyView);
  declareOutlet("cpyCardType", cpyCardType);
  declareOutlet("accountTypeLabel", accountTypeLabel);
  declareOutlet("checkButton", checkButton);
  declareOutlet("nextBtn", nextBtn);
  declareOutlet("mainScrl", mainScrl);
  declareOutlet("buttomView", buttomView);
  declareOutlet("buttom2View", buttom2View);
  declareAction("showUsrType", &WithdrawUserInfoViewController::showUsrType);
  declareAction("showCardType", &WithdrawUserInfoViewController::showCardType);
  declareAction("check", &WithdrawUserInfoViewController::check);
  declareAction("read", &WithdrawUserInfoViewController::read);
  declareAction("nextBtnClick", &WithdrawUserInfoViewController::nextBtnClick);
  declareAction("checkRealName", &WithdrawUserInfoViewController::checkRealName);
}

void WithdrawUserInfoViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setFor7();
  initBackTitle(*this, "back");
  // usrCardNoTextField is a label in spite of its name. The casts give the three a common pointer
  // type for the list.
  for (ui::Label* label : {static_cast<ui::Label*>(usrCardNoTextField.get()), accountTypeLabel.get(),
                           cpyCardType.get()})
    label->setTextColor(fieldTextColor());

  // Hidden until it is known that the form is needed: for a withdrawal the QueryUserCash reply
  // reveals it, otherwise the branch below does so at once.
  mainScrl->setHidden(true);
  // A first size only; confirmDate, called further down, works out the real one from the placed
  // panels.
  mainScrl->setContentSize({320, 460});
  // Both panels stand 6 points below the account-type row.
  const double panelTop =
      accountTypeLabel->convertRectToView(accountTypeLabel->bounds(), mainScrl.get()).maxY() + 6;
  for (const auto& panel : {usrView, cpyView}) {
    ui::Rect frame = panel->frame();
    panel->setFrame({0, panelTop, frame.width(), frame.height()});
    mainScrl->addSubview(panel);
  }
  cpyView->setHidden(true);

  cardTypes = Value::array({Value{{"name", "身份证"}, {"code", "01"}}});
  if (isGetCash) refresh();
  else mainScrl->setHidden(false);

  // Runs the picker's confirmation once although no picker exists yet. The panel step returns
  // early and type keeps its value, so what remains is to place the bottom views, size the scroll
  // area and fill in the account type. It must follow the placing of the panels, because it reads
  // usrView's frame.
  currentPickerType = 0;
  confirmDate();

  if (auto bottom = nextBtn->superview()) bottom->bringSubviewToFront(nextBtn);
  nextBtn->setBackgroundImage(imageWithColor(kSubmitButtonColor));
  setCornerRadius(*nextBtn, 2);
}

void WithdrawUserInfoViewController::setFieldsEnabled(bool enabled) {
  realNameTxt->setEnabled(enabled);
  usrCardNoField->setEnabled(enabled);
  emailTxt->setEnabled(enabled);
}

void WithdrawUserInfoViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  // For userType "00" each appearance loads the fields from the session again; for other types
  // they are left alone.
  if (sessionText("userType") == "00") {
    realNameTxt->setText(sessionText("realName"));
    usrCardNoField->setText(sessionText("certPid"));
    emailTxt->setText(sessionText("email"));
  }
  // Status "0" or "4" opens the fields and shows buttomView. Any other status, empty text
  // included, locks them and shows buttom2View, so exactly one of the two bottom views is visible.
  const std::string status = sessionText("authenFlag");
  const bool mayRegister = status == "0" || status == "4";
  setFieldsEnabled(mayRegister);
  buttomView->setHidden(!mayRegister);
  buttom2View->setHidden(mayRegister);
}

// ---- Requests ----

void WithdrawUserInfoViewController::refresh() { requestUserInfo(); }

void WithdrawUserInfoViewController::requestUserInfo() {
  // When trade control says to skip, no request goes out and no reply handler will run.
  if (ModelTradeControl::skipByRequest(kQueryUserCashTradeKey)) return;
  PyConn::AsyncRequest(std::static_pointer_cast<WithdrawUserInfoViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "QueryUserCash"},
                        {"mobileNo", sessionText("mobileNo")},
                        {"obj_loading", "正在获取资料,请稍候..."}});
}

void WithdrawUserInfoViewController::failedRequest() {
  // An unreadable reply and a failed request both end here. The message comes first, and goBack
  // follows two seconds later if the screen is still on its stack.
  showErrorMsg("网络错误，请稍后重试");
  performWhileOnStack(shared_from_this(), kGoBackSeconds,
                      [](ui::ViewController& screen) { static_cast<OrinViewController&>(screen).goBack(); });
}

void WithdrawUserInfoViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto reply = parseRequest(request);
  if (!reply) {
    failedRequest();
    return;
  }
  // Both requests report to this method, so the reply's own application name decides which handler
  // runs.
  const std::string action = platform::stringOf(*reply, "application");
  if (action == "QueryUserCash") handleQueryUserCash(*reply);
  else if (action == "UserUpdateInfo") handleUserUpdateInfo(*reply);
  else showErrorMsg(platform::stringOf(*reply, "respDesc"));
}

void WithdrawUserInfoViewController::requestFailed(const std::shared_ptr<net::Request>&) {
  failedRequest();
}

void WithdrawUserInfoViewController::handleQueryUserCash(const Value& reply) {
  auto realName = replyText(reply, "realName");
  // The code "0000" alone does not mean registered: a reply with "0000" and an empty realName
  // still brings up the form.
  if (platform::stringOf(reply, "respCode") == "0000" && realName && !realName->empty()) {
    ModelUserInfo::setValueOfUserInfo(*realName, "realName");
    performWhileOnStack(shared_from_this(), kShowListSeconds, [](ui::ViewController& screen) {
      static_cast<WithdrawUserInfoViewController&>(screen).showList();
    });
    return;
  }
  // Not registered (or not known): the form comes up, without a word.
  std::weak_ptr<ui::ScrollView> form = mainScrl;
  ui::animate(kPanelAnimationSeconds, [form] {
    if (auto f = form.lock()) f->setHidden(false);
  });
}

void WithdrawUserInfoViewController::handleUserUpdateInfo(const Value& reply) {
  // Read before the outcome is known, since a refusal can carry a new status too and that one is
  // stored as well.
  auto status = replyText(reply, "authenFlag");
  if (platform::stringOf(reply, "respCode") != "0000") {
    if (status) ModelUserInfo::setValueOfUserInfo(*status, "authenFlag");
    showErrorMsg(platform::stringOf(reply, "respDesc"));
    return;
  }
  // A reply without the status or the name keeps the stored ones.
  if (status) ModelUserInfo::setValueOfUserInfo(*status, "authenFlag");
  // The number comes from the field, because the reply is not consulted for it; the name is taken
  // from the reply.
  ModelUserInfo::setValueOfUserInfo(usrCardNoField->text(), "certPid");
  if (auto realName = replyText(reply, "realName")) ModelUserInfo::setValueOfUserInfo(*realName, "realName");
  // A withdrawal goes straight on to the cards. Otherwise the photographs come next, and the cast
  // to UserDetailInfoReceiver tells that screen who opened it without depending on its class.
  if (isGetCash) {
    showList();
    return;
  }
  showErrorMsg("用户信息更新成功");
  pushAccountScreen(*this, "UploadPhotoViewController", [](ui::ViewController& screen) {
    if (auto upload = dynamic_cast<UserDetailInfoReceiver*>(&screen)) upload->setIsFromUserDetailInfo(true);
  });
}

void WithdrawUserInfoViewController::showList() { replaceWithAccountScreen(*this, kWithdrawalCardList); }

// ---- Checks and submission ----

std::optional<std::string> WithdrawUserInfoViewController::identityProblem(
    const std::string& wrongLength) const {
  // Returns the first problem found, in the order name, number, length, or nullopt when there is
  // none. A field's placeholder doubles as the message for leaving it empty.
  if (checkEmpty(realNameTxt)) return realNameTxt->placeholder();
  if (checkEmpty(std::static_pointer_cast<ui::TextField>(usrCardNoField))) return certPidTxt->placeholder();
  // Lengths are counted in UTF-16 units: 17 or 19 gives wrongLength, which each caller words in
  // its own way, and 18 passes.
  if (platform::text::utf16Length(usrCardNoField->text()) != kIdentityNumberLength) return wrongLength;
  return std::nullopt;
}

void WithdrawUserInfoViewController::nextBtnClick() {
  if (ModelTradeControl::skipByRequest(kUserUpdateInfoTradeKey)) return;
  auto problem = identityProblem("用户证件号码错误");
  // Each further check runs only while no problem has been found, so the user sees one message at
  // a time. With the name empty and the email malformed, only the name's placeholder is shown.
  if (!problem && checkEmpty(emailTxt)) problem = emailTxt->placeholder();
  if (!problem && !isEmailString(emailTxt->text())) problem = "请填写正确的邮箱";
  if (problem) {
    showErrorMsg(*problem);
    return;
  }
  // As typed, not trimmed; the agreement box takes no part.
  PyConn::AsyncRequest(std::static_pointer_cast<WithdrawUserInfoViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "UserUpdateInfo"},
                        {"mobileNo", sessionText("mobileNo")},
                        {"realName", realNameTxt->text()},
                        {"certPid", usrCardNoField->text()},
                        {"email", emailTxt->text()},
                        {"certType", "01"},
                        {"obj_loading", "请稍候..."}});
}

void WithdrawUserInfoViewController::checkRealName() {
  // Applies the same identity check as submission but leaves the email out, and opens the next
  // screen without sending anything itself.
  if (auto problem = identityProblem("请输入证件号码")) {
    showErrorMsg(*problem);
    return;
  }
  // It shows the name and number of the session, not the ones typed here.
  pushAccountScreen(*this, "CheckRealNameController");
}

void WithdrawUserInfoViewController::check(ui::Control& sender) { sender.setSelected(!sender.isSelected()); }

std::string WithdrawUserInfoViewController::agreementText() {
  // The agreement holds one "%@" for the one argument; another placeholder in the text would need
  // another argument here.
  return platform::format(kWithdrawalAgreement, OEM::valueFor("name"));
}

void WithdrawUserInfoViewController::read() {
  // Opening the agreement ticks the box, whatever its state was; a tap on the box itself toggles
  // it.
  checkButton->setSelected(true);
  const std::string text = agreementText();
  pushAccountScreen(*this, "WithProtocolViewController", [&text](ui::ViewController& screen) {
    if (auto page = dynamic_cast<AgreementTextReceiver*>(&screen)) page->setText(text);
  });
}

// The return key leads from the name to the number and from the number to the email. In the email
// field it moves the focus nowhere.
bool WithdrawUserInfoViewController::textFieldShouldReturn(ui::TextField& field) {
  // The name leads to the number that is checked and sent (certPidTxt only
  // lends its placeholder and stays out of sight).
  if (&field == realNameTxt.get()) focusSoon(usrCardNoField);
  else if (&field == usrCardNoField.get() || &field == certPidTxt.get()) focusSoon(emailTxt);
  return true;
}

// ---- Pickers ----

void WithdrawUserInfoViewController::showUsrType() {
  if (sessionText("authenFlag") != "0") return;
  // Set before the panel is shown, because the row count and the titles are answered according to
  // it. The reload at the end makes a picker that already exists drop the rows of the other list.
  currentPickerType = 0;
  showDatePicker();
  datePicker->reloadAllComponents();
}

void WithdrawUserInfoViewController::showCardType() {
  if (sessionText("authenFlag") != "0") return;
  // Shares the panel with the account types; with 1 the rows come from cardTypes.
  currentPickerType = 1;
  showDatePicker();
  datePicker->reloadAllComponents();
}

void WithdrawUserInfoViewController::showDatePicker() {
  // Built on the first call and kept, so later calls only slide it back in. It starts transparent
  // at 415, the hidden position on the shorter screen, which gives the first animation a place to
  // start from.
  if (!dateView) {
    dateView = std::make_shared<ui::View>(ui::Rect{0, 415, 320, 480});
    dateView->setName("dateView");
    dateView->setAlpha(0);
    auto toolbar = std::make_shared<ui::Toolbar>(ui::Rect{0, 0, 320, 40});
    toolbar->setName("pickerToolbar");
    toolbar->setBarStyle(ui::BarStyle::Black);
    // The toolbar belongs to a view this screen owns, so its handlers hold the screen weakly to
    // avoid a cycle. act turns a member function into a handler that does nothing once the screen
    // is gone.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto act = [weak](void (WithdrawUserInfoViewController::*step)()) {
      return [weak, step](ui::BarButtonItem&) {
        if (auto self = weak.lock()) (static_cast<WithdrawUserInfoViewController&>(*self).*step)();
      };
    };
    toolbar->setItems({ui::BarButtonItem::withTitle("取消", ui::BarButtonItemStyle::Plain, "cancelSelectDate",
                                                    act(&WithdrawUserInfoViewController::cancelSelectDate)),
                       ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                       ui::BarButtonItem::withTitle("确定", ui::BarButtonItemStyle::Done, "confirmDate",
                                                    act(&WithdrawUserInfoViewController::confirmDate))});
    dateView->addSubview(toolbar);
    datePicker = std::make_shared<ui::PickerView>(ui::Rect{0, 40, 320, 216});
    // The strong pointer lives only for this block; the picker is handed weak ones and so does not
    // keep its owner alive.
    auto self = std::static_pointer_cast<WithdrawUserInfoViewController>(shared_from_this());
    datePicker->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(self));
    datePicker->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(self));
    datePicker->setShowsSelectionIndicator(true);
    dateView->addSubview(datePicker);
    view()->addSubview(dateView);
  }
  // Returns the wheel to the last confirmed row, so a choice that was scrolled to and then
  // cancelled does not linger.
  if (currentPickerType == 0) datePicker->selectRow(type, 0);
  showSelectView(true);
}

void WithdrawUserInfoViewController::showSelectView(bool show) {
  // confirmDate gets here from viewDidLoad before any panel has been built.
  if (!dateView) return;
  const ui::Device& device = ui::Device::current();
  // Bounds are in points, so they are multiplied by the scale: 320 by 568 at scale 2 gives 640 by
  // 1136 and counts as tall. The test is for equality, and every other size uses the shorter
  // positions.
  const bool tallScreen = device.screenBounds.width() * device.screenScale == 640 &&
                          device.screenBounds.height() * device.screenScale == 1136;
  // The tall positions lie 88 points lower than the short ones: 268 against 180 when shown, 503
  // against 415 when hidden.
  const double y = show ? (tallScreen ? 268 : 180) : (tallScreen ? 503 : 415);
  std::weak_ptr<ui::View> panel = dateView;
  ui::animate(kPanelAnimationSeconds, 0, ui::kAnimationOptionCurveEaseInOut, [panel, y, show] {
    if (auto p = panel.lock()) {
      p->setFrame({0, y, 320, 480});
      p->setAlpha(show ? 1 : 0);
    }
  });
}

void WithdrawUserInfoViewController::cancelSelectDate() { showSelectView(false); }

void WithdrawUserInfoViewController::confirmDate() {
  // The panel closes for either list, before the branch that ends the call for card types.
  showSelectView(false);
  if (currentPickerType != 0) return;  // every request sends certType "01"
  // A negative row, as a picker gives when nothing is selected, becomes 0. Without a picker the
  // earlier type stands.
  if (datePicker) type = std::max(0, datePicker->selectedRowInComponent(0));
  if (type == 0) {
    usrView->setHidden(false);
    cpyView->setHidden(true);
  }
  // The bottom views follow the personal panel with a gap of 10, and the scroll area ends 10 below
  // buttomView. A panel ending at 300 puts them at 310, and a buttomView 150 high makes the
  // content 470.
  const double bottomTop = usrView->frame().maxY() + 10;
  // Both views get the same top because they take turns in one place, as viewWillAppear decides.
  for (const auto& bottom : {buttomView, buttom2View}) {
    ui::Rect frame = bottom->frame();
    bottom->setFrame({frame.x(), bottomTop, frame.width(), frame.height()});
  }
  mainScrl->setContentSize({320, bottomTop + buttomView->frame().height() + 10});
  accountTypeLabel->setText(kPersonalAccountType);
}

int WithdrawUserInfoViewController::numberOfComponentsInPickerView(ui::PickerView&) { return 1; }

int WithdrawUserInfoViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) {
  // The single row for account types matches the title method, which has text for row 0 alone.
  return currentPickerType == 0 ? 1 : static_cast<int>(cardTypes.size());
}

std::optional<std::string> WithdrawUserInfoViewController::pickerViewTitleForRowForComponent(
    ui::PickerView&, int row, int) {
  if (currentPickerType == 0) return row == 0 ? std::optional<std::string>(kPersonalAccountType) : std::nullopt;
  // The row is tested while still signed; cast first, -1 would turn into a huge index.
  if (row < 0 || row >= static_cast<int>(cardTypes.size())) return std::nullopt;
  return platform::stringOf(cardTypes[static_cast<std::size_t>(row)], "name");
}
