/*
 * Takes a new password entered twice and posts it with the identity details its caller has put
 * into the public string members beforehand. Each edit of the first field runs through
 * checkPassword, which counts character classes and then recolours and moves the meter. The submit
 * action compares the fields, checks the length and sends the request; the answer comes back
 * through requestFinished, which passes it on by its application name. A refusal leaves the screen
 * open for another try, while a success pops the stack to its root.
 */
#include "account/signin/reset_password_view_controller.h"

#include <algorithm>

#include "account/signin/security_password_field.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kRetrievePasswordTradeKey = "RetrievePassword.Req_1111111111_1111111111";
constexpr std::size_t kLeastNewPasswordLength = 6;
const ui::Color kResetPasswordButtonColor = ui::Color::rgb255(230, 66, 57);

}  // namespace

// x is the left edge given to both the bar and its label, so a stronger text moves the pair right
// in steps of 97 points. The index is the class count minus one; three and four classes share the
// last entry.
const ResetPasswordViewController::StrengthLevel ResetPasswordViewController::kStrengthLevels[3] = {
    {"弱", ui::Color::rgba(1, 0, 0), 0},
    {"中", ui::Color::rgba(0.27, 0.51, 0.98), 97},
    {"强", ui::Color::rgba(0, 1, 0), 194},
};

ResetPasswordViewController::ResetPasswordViewController() : OrinViewController("ResetPasswordViewController") {
  declareOutlet("psdField1", psdField1);
  declareOutlet("psdField2", psdField2);
  declareOutlet("strongCheckBar", strongCheckBar);
  declareOutlet("strongCheckLabel", strongCheckLabel);
  declareOutlet("level1View", level1View);
  declareOutlet("level2View", level2View);
  declareOutlet("level3View", level3View);
  declareOutlet("nextBtn", nextBtn);
  declareAction("confirm", &ResetPasswordViewController::confirm);
}

void ResetPasswordViewController::viewDidLoad() {
  setTitle("找回密码");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  psdField1->setDelegate(std::dynamic_pointer_cast<ResetPasswordViewController>(shared_from_this()));
  // The field belongs to this controller and keeps the handler, so the handler holds only a weak
  // reference; a strong one would close a cycle and keep the controller alive.
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  psdField1->addTarget(this, "checkPassword:", ui::kEditingChanged, [weak](ui::Control& sender) {
    if (auto self = weak.lock())
      static_cast<ResetPasswordViewController&>(*self).checkPassword(static_cast<ui::TextField&>(sender));
  });
  psdField1->setText("");
  nextBtn->setBackgroundImage(imageWithColor(kResetPasswordButtonColor));
  setCornerRadius(*nextBtn, 2);
}

int ResetPasswordViewController::charMode(unsigned char c) {
  if (c >= '0' && c <= '9') return 1;
  if (c >= 'A' && c <= 'Z') return 2;
  if (c >= 'a' && c <= 'z') return 4;
  return 8;
}

int ResetPasswordViewController::bitTotal(int bits) {
  int count = 0;
  for (int i = 0; i < 4; ++i) count += (bits >> i) & 1;
  return count;
}

int ResetPasswordViewController::checkStrong(const std::string& text) {
  int modes = 0;
  // Repeats set the same bit again, so length plays no part: "abc1" gives 4 | 1 = 5, which
  // bitTotal counts as 2. The bytes of a non-ASCII character all fall into class 8 and add a
  // single bit.
  for (unsigned char c : text) modes |= charMode(c);
  return bitTotal(modes);
}

void ResetPasswordViewController::checkPassword(ui::TextField& field) {
  // An empty text gives 0 - 1 = -1 and is clamped to level 0; "abc1" gives level 1; all four
  // classes give 3, clamped to 2.
  const int level = std::clamp(checkStrong(field.text()) - 1, 0, 2);
  const StrengthLevel& shown = kStrengthLevels[level];
  strongCheckBar->setBackgroundColor(shown.color);
  strongCheckLabel->setTextColor(shown.color);
  strongCheckLabel->setText(shown.text);
  for (ui::View* moved : {strongCheckBar.get(), static_cast<ui::View*>(strongCheckLabel.get())}) {
    ui::Rect frame = moved->frame();
    moved->setFrame({shown.x, frame.origin.y, frame.width(), frame.height()});
  }
}

void ResetPasswordViewController::confirm() {
  if (ModelTradeControl::skipByRequest(kRetrievePasswordTradeKey)) return;
  if (psdField1->text() != psdField2->text()) {
    showErrorMsg("两次密码输入不一致");
    return;
  }
  // Equality is settled by now, so measuring the first field covers both, and two empty fields are
  // stopped here. "12345" is refused, "123456" passes.
  if (platform::text::utf16Length(psdField1->text()) < kLeastNewPasswordLength) {
    showErrorMsg(platform::format("密码不能少于%d位", static_cast<int>(kLeastNewPasswordLength)));
    return;
  }
  Value params = {{"application", "RetrievePassword"},
                  {"mobileNo", phoneNo},
                  {"realName", nameTxt},
                  {"certType", "01"},
                  {"certPid", cardNo},
                  {"newPassword", psdField1->text()},
                  {"mobileMac", macTxt},
                  {"encodetype", "userpassword"},
                  {"obj_loading", "发送请求中,请稍候..."}};
  PyConn::AsyncRequest(std::static_pointer_cast<ResetPasswordViewController>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

void ResetPasswordViewController::back() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void ResetPasswordViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer that names another application is dropped without a message.
  if (platform::stringOf(*answer, "application") == "RetrievePassword") handleRetrievePassword(*answer);
}

void ResetPasswordViewController::handleRetrievePassword(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  showErrorMsg("修改密码成功");
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}
