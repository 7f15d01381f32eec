/*
 * Fills a read-only display from the session when the screen loads, along one of three paths
 * chosen by userType. "00" fills the personal labels, "01" adds the enterprise panel and fills
 * that, and any other value takes the screen off its stack. No request is sent, so a later change
 * in the session does not reach a screen that is already loaded.
 */
#include "account/realname/userinfo_view_controller.h"

#include "account/account_navigation.h"
#include "account/realname/session_text.h"
#include "app/widgets/utils.h"
#include "platform/foundation/text.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/global_info.h"

UserinfoViewController::UserinfoViewController() : OrinViewController("UserinfoViewController") {
  declareOutlet("usrView", usrView);
  declareOutlet("usrNameLabel", usrNameLabel);
  declareOutlet("usrCardTypeLabel", usrCardTypeLabel);
  declareOutlet("usrCardNoLabel", usrCardNoLabel);
  declareOutlet("orgView", orgView);
  declareOutlet("orgNameLabel", orgNameLabel);
  declareOutlet("orgCodeLabel", orgCodeLabel);
  declareOutlet("orgCardTypeLabel", orgCardTypeLabel);
  declareOutlet("orgCardNoLabel", orgCardNoLabel);
  declareOutlet("labels1", labels1);
  declareOutlet("labels2", labels2);
}

void UserinfoViewController::viewDidLoad() {
  setTitle("实名认证");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setFor7();
  const std::string userType = realNameSessionText("userType");
  if (userType == "00") {
    usrNameLabel->setText(realNameSessionText("realName"));
    const std::string certType = realNameSessionText("certType");
    // Another certType leaves the label as it was loaded.
    if (certType == "01") usrCardTypeLabel->setText("身份证");
    else if (certType == "02") usrCardTypeLabel->setText("企业机构代码证");
    std::string masked = GlobalInfo::mosaic(realNameSessionText("certPid"));
    // Only a masked number longer than 5 UTF-16 units goes through newCardString; a shorter or
    // empty one is shown unchanged.
    if (platform::text::utf16Length(masked) > 5) masked = Utils::newCardString(masked);
    usrCardNoLabel->setText(masked);
    return;
  }
  if (userType == "01") {
    // The enterprise panel is put into the view on this path alone.
    view()->addSubview(orgView);
    orgCodeLabel->setText(Utils::newCardString(GlobalInfo::mosaic(realNameSessionText("certPid"))));
    orgNameLabel->setText(GlobalInfo::mosaic(realNameSessionText("realName")));
    return;
  }
  // Neither personal nor enterprise: nothing to show; the screen goes as
  // soon as its push is through.
  performWhileOnStack(shared_from_this(), 0, [](ui::ViewController& screen) {
    if (auto nav = screen.navigationController()) nav->popViewController(true);
  });
}
