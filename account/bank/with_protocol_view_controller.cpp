/*
 * Shows the agreement text once, when the view loads, and offers two ways on: showInfo goes back
 * one screen, while agree puts a new card form on top and leaves the agreement below it in the
 * stack.
 */
#include "account/bank/with_protocol_view_controller.h"

#include "account/bank/withdraw_card_add_view_controller.h"
#include "app/screens/ui_view_controller_varda.h"
#include "app/widgets/utils.h"
#include "platform/foundation/value.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"

WithProtocolViewController::WithProtocolViewController() : ui::ViewController("WithProtocolViewController") {
  declareOutlet("textview", textview);
  declareAction("showInfo", &WithProtocolViewController::showInfo);
  declareAction("agree", &WithProtocolViewController::agree);
}

void WithProtocolViewController::viewDidLoad() {
  setTitle("用户协议");
  ui::ViewController::viewDidLoad();
  createTitle(*this);
  navigationItem().setHidesBackButton(true);
  // The button's closure holds the screen weakly, since the screen owns the button through its
  // navigation item; a strong pointer would keep both alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle("同意", this, "showInfo", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<WithProtocolViewController>(weak.lock())) self->showInfo();
      }));
  textview->setBackgroundColor(ui::Color::clear());
  // The text is copied here only, so a later setText changes the string but not what is shown.
  textview->setText(text);
}

void WithProtocolViewController::showInfo() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void WithProtocolViewController::agree() {
  auto form = std::make_shared<WithdrawCardAddViewController>();
  // Set before the push, because the push is what reads it.
  form->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(form, true);
}
