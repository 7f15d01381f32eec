/*
 * Shows the identity data of the session and translates its status code into words. The name,
 * number and card type are filled in once on load, while the status is worked out again at each
 * appearance by getCerTypeString, which also adjusts the next button and the background image.
 */
#include "account/realname/check_real_name_controller.h"

#include "account/account_navigation.h"
#include "account/realname/session_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/global_info.h"
#include "server/models/model_user_info.h"

namespace {

// The leading digits of the text as a number; 0 without any.
long leadingNumber(const std::string& text) {
  // "3" and "3abc" give 3, "02" gives 2; a text that is empty or starts with a blank or a sign
  // gives 0.
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Keeps a long run of digits from overflowing: the value leaves the loop at 10000009 at most,
    // which matches no status below.
    if (value > 1000000) break;
  }
  return value;
}

}  // namespace

CheckRealNameController::CheckRealNameController() : OrinViewController("CheckRealNameController") {
  declareOutlet("nameLabel", nameLabel);
  declareOutlet("carNoLabel", carNoLabel);
  declareOutlet("userCardTypeLabel", userCardTypeLabel);
  declareOutlet("stateLabel", stateLabel);
  declareOutlet("startBgView", startBgView);
  declareOutlet("nextBtn", nextBtn);
  declareOutlet("nextArrow", nextArrow);
  declareAction("next", &CheckRealNameController::next);
}

void CheckRealNameController::viewDidLoad() {
  setTitle("实名认证");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  nameLabel->setText(realNameSessionText("realName"));
  carNoLabel->setText(GlobalInfo::mosaic(realNameSessionText("certPid")));
  userCardTypeLabel->setText("身份证");
  setFor7();
}

void CheckRealNameController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  // Done here and not on load, so that a status changed while another screen was on top shows on
  // return.
  stateLabel->setText(getCerTypeString());
}

// More than a getter: it changes nextBtn and startBgView, so it may run only once the outlets are
// connected.
std::string CheckRealNameController::getCerTypeString() {
  switch (leadingNumber(realNameSessionText("authenFlag"))) {
    case 2:
      nextBtn->setEnabled(false);
      return "待审核";
    case 3:
      nextBtn->setEnabled(false);
      startBgView->setImage(ui::Image::named("frame.png"));
      return "已认证";
    case 4:
      // Without a reason on file the text ends after the colon.
      return "驳回:" + realNameSessionText("remark");
    // Takes in a missing or non-numeric status, which reads as 0, along with any other number.
    default:
      return "未认证";
  }
}

void CheckRealNameController::next() { pushAccountScreen(*this, "UploadPhotoViewController"); }
