/*
 * Lets the signed-in user replace the login password. Loading moves the layout's row views into
 * their cells, styles the fields and gives the table its source, which hands out four fixed cells.
 * submicClick runs the local checks and sends one request; its answer comes back to
 * requestFinished and goes on to handleUserUpdatePwd. Only the code "0000" starts the delayed
 * return, and any other outcome leaves the entries in place for another try.
 */
#include "account/centre/passport_view_controller.h"

#include <mutex>

#include "account/account_navigation.h"
#include "app/widgets/field_text_color.h"
#include "app/widgets/ns_string_additions.h"
#include "app/widgets/sms_button.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layout.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kUpdatePwdTradeKey = "UserUpdatePwd.Req_1111111111_1111111111";
constexpr std::size_t kLeastChangedPasswordLength = 6;
constexpr platform::TimeInterval kReturnAfterChangeSeconds = 2;
const ui::Color kPassportButtonColor = ui::Color::rgb255(230, 66, 57);

// Walks the whole tree below the view, parents before children, and appends to the list without
// clearing it; the caller does that.
void collectPassportBackgrounds(const std::shared_ptr<ui::View>& view,
                                std::vector<std::shared_ptr<ui::ImageView>>& out) {
  if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view); image && image->name() == "bgViews")
    out.push_back(image);
  for (const auto& sub : view->subviews()) collectPassportBackgrounds(sub, out);
}

// The layout's row views move into the cell's content view.
void fillPassportCell(ui::TableViewCell& cell) {
  const auto& content = cell.contentView();
  // A copy, because addSubview takes each view away from the cell and would change a list that is
  // still being walked.
  const auto subviews = cell.subviews();
  for (const auto& sub : subviews) {
    // The cell's own layers stay where they are; the content view in particular can't become its
    // own child.
    if (sub != content && sub != cell.backgroundView() && sub != cell.selectedBackgroundView())
      content->addSubview(sub);
  }
}

}  // namespace

void registerPassportCellViewKind() {
  static std::once_flag once;
  // Each new screen comes through here, but the kind is registered on the first call only.
  std::call_once(once, [] {
    ui::registerViewKind("PassportCell", [](const Value&) { return std::make_shared<ui::TableViewCell>(); });
  });
}

PassportViewController::PassportViewController() : OrinViewController("PassportViewController") {
  registerPassportCellViewKind();
  declareOutlet("passwdTbl", passwdTbl);
  declareOutlet("oldPasswdCell", oldPasswdCell);
  declareOutlet("newPasswdCell", newPasswdCell);
  declareOutlet("newPasswdCell2", newPasswdCell2);
  declareOutlet("macCell", macCell);
  declareOutlet("oldPwdTxt", oldPwdTxt);
  declareOutlet("newPasswdTxt", newPasswdTxt);
  declareOutlet("newPasswdTxt2", newPasswdTxt2);
  declareOutlet("macTxt", macTxt);
  declareOutlet("nextBtn", nextBtn);
  declareAction("submicClick", &PassportViewController::submicClick);
}

void PassportViewController::viewDidLoad() {
  setTitle("修改密码");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  nextBtn->setBackgroundImage(imageWithColor(kPassportButtonColor));
  setCornerRadius(*nextBtn, 2);
  // The button is one shared object, so its settings are made anew at load; whatever another
  // screen left in it would otherwise still apply here.
  auto sms = SMSButton::sharedSMSButton();
  sms->setTxtField({});
  sms->setSmsType("UserUpdatePwd");
  sms->setForSelf(true);
  for (const auto& cell : {oldPasswdCell, newPasswdCell, newPasswdCell2, macCell}) fillPassportCell(*cell);
  // Emptied first, so that loading the view again doesn't list the same backgrounds twice.
  bgViews.clear();
  collectPassportBackgrounds(view(), bgViews);
  auto background = ui::Image::named("v2_label_bg.png");
  // The caps of 5 keep the image's corners unstretched; when the image can't be found the
  // backgrounds are left without one.
  for (const auto& bg : bgViews) bg->setImage(background ? background->stretchable(5, 5) : nullptr);
  for (const auto& field : {oldPwdTxt, newPasswdTxt, newPasswdTxt2}) {
    field->setTextColor(fieldTextColor());
    field->setSecureTextEntry(true);
  }
  macTxt->setTextColor(ui::Color::whiteColor());
  passwdTbl->setBackgroundColor(ui::Color::clear());
  auto self = std::dynamic_pointer_cast<PassportViewController>(shared_from_this());
  passwdTbl->setDataSource(self);
  passwdTbl->setDelegate(self);
  passwdTbl->reloadData();
}

void PassportViewController::showMessageBox(const std::string& message) {
  showMessage(*this, message, "出错了", "确认", "");
}

void PassportViewController::submicClick() {
  // When the gate says to skip, nothing is checked or sent.
  if (ModelTradeControl::skipByRequest(kUpdatePwdTradeKey)) return;
  auto tooShort = [](const ui::TextField& field) {
    // Counts UTF-16 units, not bytes: "12345" gives 5 and is refused, "123456" gives 6 and passes.
    return platform::text::utf16Length(field.text()) < kLeastChangedPasswordLength;
  };
  if (isEmptyOrWhitespace(oldPwdTxt->text())) return showMessageBox("请填写原密码");
  if (isEmptyOrWhitespace(newPasswdTxt->text())) return showMessageBox("请填写新密码");
  // An empty repeat has no check of its own; its length of 0 is caught here.
  if (tooShort(*newPasswdTxt) || tooShort(*newPasswdTxt2)) return showErrorMsg("密码不能少于6位");
  if (newPasswdTxt->text() != newPasswdTxt2->text()) return showMessageBox("两次密码不匹配");
  // The two new entries are known to match by now, so comparing one of them with the old password
  // is enough.
  if (newPasswdTxt->text() == oldPwdTxt->text()) return showMessageBox("新密码和原密码不能一样!");
  if (checkEmpty(macTxt)) return showErrorMsg("请填写短信验证码");
  Value params = {{"application", "UserUpdatePwd"},
                  {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
                  {"password", oldPwdTxt->text()},
                  {"newPassword", newPasswdTxt->text()},
                  {"mobileMac", macTxt->text()},
                  {"encodetype", "userpassword"},
                  {"obj_loading", "正在操作,请稍候..."}};
  PyConn::AsyncRequest(std::static_pointer_cast<PassportViewController>(shared_from_this()), PyConn::baseUrl(),
                       params);
}

void PassportViewController::returnToParent() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void PassportViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer to some other application is passed over without a message.
  if (platform::stringOf(*answer, "application") == "UserUpdatePwd") handleUserUpdatePwd(*answer);
}

void PassportViewController::handleUserUpdatePwd(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  showErrorMsg("密码修改成功");
  // The callback captures nothing and gets the screen as its argument, so it doesn't keep the
  // screen alive by itself; the cast holds because the object handed in is this controller.
  performWhileOnStack(shared_from_this(), kReturnAfterChangeSeconds, [](ui::ViewController& screen) {
    static_cast<PassportViewController&>(screen).returnToParent();
  });
}

int PassportViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int PassportViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // Section 0 holds the old password; section 1 holds the new one, its repeat and the text-message
  // code. The counts must agree with the cells handed out below.
  return section == 0 ? 1 : 3;
}

std::shared_ptr<ui::TableViewCell> PassportViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
  if (path.section == 0) return oldPasswdCell;
  switch (path.row) {
    case 0: return newPasswdCell;
    case 1: return newPasswdCell2;
    // With three rows in this section the default stands for row 2.
    default: return macCell;
  }
}

std::optional<double> PassportViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                               const ui::IndexPath&) {
  return kRowHeight;
}
