/*
 * Shows the current order with the available balance, then passes the typed password and
 * text-message code to a one-shot callback and pops. The owner must store the callback before the
 * user confirms, since a confirm without one still pops the screen. The payment itself is left to
 * the callback.
 */
#include "checkout/account_pay_view_controller.h"

#include "app/screens/ui_view_controller_varda.h"
#include "app/widgets/sms_button.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/format.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"

namespace {

// Gives two decimals of yuan from an amount in fen: 12345 becomes "123.45元".
std::string yuanSuffixText(std::int64_t fen) {
  return platform::format("%0.2f元", static_cast<double>(fen) / 100.0);
}

}  // namespace

AccountPayViewController::AccountPayViewController() : OrinViewController("AccountPayViewController") {
  declareOutlet("orderIdLabel", orderIdLabel);
  declareOutlet("amountLabel", amountLabel);
  declareOutlet("blanceAmountLabel", blanceAmountLabel);
  declareOutlet("psdInputTextField", psdInputTextField);
  declareOutlet("smsCodeTextField", smsCodeTextField);
  declareOutlet("nextBtn", nextBtn);
  declareAction("nextBtnAction:", &AccountPayViewController::nextBtnAction);
}

void AccountPayViewController::viewDidLoad() {
  setTitle("账户支付");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");

  auto sms = SMSButton::sharedSMSButton();
  sms->setSmsType("TivoxAcctPay");
  sms->setForSelf(true);
  sms->setTxtField({});

  nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57, 1)));
  setCornerRadius(*nextBtn, 2);

  auto order = ModelQKOrder::shareModelOrder();
  orderIdLabel->setText(order->orderId());
  amountLabel->setText(yuanSuffixText(order->realAmount()));
  blanceAmountLabel->setText(
      yuanSuffixText(ModelUserInfo::shareModelUserInfo()->availableAmount()));
}

void AccountPayViewController::nextBtnAction(ui::Control&) {
  if (psdInputTextField->text().empty()) {
    showErrorMsg(psdInputTextField->placeholder());
    return;
  }
  if (smsCodeTextField->text().empty()) {
    showErrorMsg(smsCodeTextField->placeholder());
    return;
  }
  // The callback or the pop may drop the last outside reference to this screen; this one keeps the
  // members valid until the method returns.
  auto keep = shared_from_this();
  // Called once: the screen leaves with it.
  auto payInfo = std::move(payInfo_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly; a second tap
  // then finds nothing to call.
  payInfo_ = nullptr;
  if (payInfo) payInfo(psdInputTextField->text(), smsCodeTextField->text());
  if (auto nav = navigationController()) nav->popViewController(true);
}
