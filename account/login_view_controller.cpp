/*
 * Prefills the account field with the last login account and puts a close button in the navigation
 * bar, whose handler leads to leftAction.
 */
#include "account/login_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_navigation_item_item.h"
#include "platform/ui/text_input.h"
#include "server/models/model_user_info.h"

LoginViewController::LoginViewController() : ui::ViewController("LoginViewController") {
  declareOutlet("accountField", accountField);
  declareOutlet("passwordField", passwordField);
  declareOutlet("loginButton", loginButton);
}

void LoginViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("登录");
  accountField->setText(ModelUserInfo::lastLoginAccount());
  // The button hangs on this screen's own navigation item, so a strong pointer in its handler
  // could keep the screen alive through itself.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto close = NVBarButtonItem::withTitle("关闭", ui::BarButtonItemStyle::Plain, "leftAction",
                                          [weak](ui::BarButtonItem&) {
                                            if (auto self = weak.lock())
                                              static_cast<LoginViewController&>(*self).leftAction();
                                          });
  setLeftItem(navigationItem(), close);
}

// hadLogin() comes before the dismissal, so whatever it triggers starts while this screen is still
// presented.
void LoginViewController::leftAction() {
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  dismissViewController(true);
}
