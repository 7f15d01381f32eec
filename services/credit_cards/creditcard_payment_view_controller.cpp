/*
 * Turns a credit card, an amount and a choice between real-time and normal repayment into an order
 * for the checkout. The card must be set before the view loads, as loading fills the fields from
 * it and asks the server about it. A refusal shows its reason and then closes the screen;
 * otherwise payMode may change what is offered. Two states are kept apart: realtime follows the
 * server's answer, while the selected state of realtimePayment is the current choice. nextStep()
 * checks the input, may ask a question, and leads to pushToOrder().
 */
#include "services/credit_cards/creditcard_payment_view_controller.h"

#include <algorithm>

#include "app/widgets/money_text_field.h"
#include "app/widgets/utils.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_trade_control.h"
#include "server/models/order_hand_off.h"
#include "server/models/wire_fields.h"
#include "server/py_conn.h"

namespace {

constexpr const char* kRepaymentGate = "QueryCreditInfo.Req_1111111111_1111111111";
// Cards opened from a list have not passed the entry form's checks, so nextStep() applies a
// shortest length of its own.
constexpr std::size_t kShortestCardNumber = 12;

}  // namespace

CreditcardPaymentViewController::CreditcardPaymentViewController()
    : OrinViewController("CreditcardPaymentViewController") {
  declareOutlet("cardNameTxt", cardNameTxt);
  declareOutlet("cardNumberTxt", cardNumberTxt);
  declareOutlet("moneyTxt", moneyTxt);
  declareOutlet("realtimePayment", realtimePayment);
  declareOutlet("notRealtimePayment", notRealtimePayment);
  declareOutlet("checkIcon", checkIcon);
  declareOutlet("checkIcon2", checkIcon2);
  declareOutlet("paymentBtn", paymentBtn);
  declareOutlet("scrollView", scrollView);
  declareOutlet("sectionView1", sectionView1);
  declareAction("paymentTypeClick:", &CreditcardPaymentViewController::paymentTypeClick);
  // The cast spells out the signature, so that the nextStep taking a sender is the one bound.
  declareAction("nextStep:",
                static_cast<void (CreditcardPaymentViewController::*)(ui::Control&)>(
                    &CreditcardPaymentViewController::nextStep));
}

void CreditcardPaymentViewController::viewDidLoad() {
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  moneyTxt->setMaxNumber("500000");
  styleNextButton(*paymentBtn);
  cardNameTxt->setText(card.cardUserName());
  // The field shows a shortened form such as "6222****7890". The card check and the order take the
  // full number from card, so this text must not be read back as the number.
  cardNumberTxt->setText(Utils::newCardString(card.cardCardNo()));
  requestCheckCard();
  realtimePayment->setEnabled(true);
  // Real-time is the choice until the server answers; handleQueryCreditInfo() may change it later.
  selectOption(true);
}

void CreditcardPaymentViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  cardNameTxt.reset();
  cardNumberTxt.reset();
  moneyTxt.reset();
  realtimePayment.reset();
  notRealtimePayment.reset();
  checkIcon.reset();
  checkIcon2.reset();
  paymentBtn.reset();
  scrollView.reset();
  sectionView1.reset();
}

void CreditcardPaymentViewController::requestCheckCard() {
  // When the check is skipped no answer comes, and the choice made in viewDidLoad() stands.
  if (ModelTradeControl::skipByRequest(kRepaymentGate)) return;
  PyConn::AsyncRequest(std::static_pointer_cast<CreditcardPaymentViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "QueryCreditInfo"},
                        {"mobileNo", signedInMobileNo()},
                        {"realName", card.cardUserName()},
                        {"accountNo", card.cardCardNo()},
                        {"obj_loading", "正在检查卡号，请稍等"}});
}

void CreditcardPaymentViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // The action named in the answer decides who handles it; for any other action only its reason is
  // shown.
  if (platform::stringOf(*answer, "application") == "QueryCreditInfo") {
    handleQueryCreditInfo(*answer);
    return;
  }
  showErrorMsg(platform::stringOf(*answer, "respDesc"));
}

void CreditcardPaymentViewController::handleQueryCreditInfo(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The wait leaves time to read the reason. The weak pointer lets the call pass without effect
    // if the controller is gone by then.
    platform::RunLoop::main()->performAfter(
        platform::personsWait(kRefusalSeconds),
        [weak] {
          if (auto self = std::static_pointer_cast<CreditcardPaymentViewController>(weak.lock())) self->popUpView();
        },
        this, "popUpView");
    return;
  }
  // "01" enables real-time and leaves the current choice alone, "02" disables it, and another
  // value changes nothing.
  const std::string payMode = platform::stringOf(answer, "payMode");
  if (payMode == "01") {
    realtime = true;
    realtimePayment->setEnabled(true);
  } else if (payMode == "02") {
    realtime = false;
    realtimePayment->setEnabled(false);
    // Disabling the control does not move the choice, and pushToOrder() reads the selected state,
    // so normal repayment has to be selected here.
    selectOption(false);
  }
}

// Returns to the screen directly beneath this one, even if others were opened on top during the
// wait: in a stack of list, repayment and order, this one is at 1 and the list at 0 is shown.
void CreditcardPaymentViewController::popUpView() {
  auto nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  auto at = std::find(stack.begin(), stack.end(), shared_from_this());
  // A controller no longer in the stack, or one at its root, has nothing beneath it; the test also
  // keeps at - 1 within the stack.
  if (at == stack.end() || at == stack.begin()) return;
  nav->popToViewController(*(at - 1), true);
}

void CreditcardPaymentViewController::paymentTypeClick(ui::Control& sender) {
  if (&sender == notRealtimePayment.get()) selectOption(false);
  if (&sender == realtimePayment.get()) selectOption(true);
}

// Changes the icons and the selected states together. The icons are only for the eye; nextStep()
// and pushToOrder() go by the selected state.
void CreditcardPaymentViewController::selectOption(bool realtimeOption) {
  checkIcon->setImage(ui::Image::named(realtimeOption ? "radio.png" : "radio_a.png"));
  checkIcon2->setImage(ui::Image::named(realtimeOption ? "radio_a.png" : "radio.png"));
  realtimePayment->setSelected(realtimeOption);
  notRealtimePayment->setSelected(!realtimeOption);
}

void CreditcardPaymentViewController::nextStep(ui::Control&) {
  if (cardNameTxt->text().empty()) {
    showMessage(*this, "请输入持卡人姓名!", "提示", "确定", "");
    return;
  }
  // Tests the card and not the text field, whose shortened number says nothing about the real
  // length.
  if (platform::text::utf16Length(card.cardCardNo()) < kShortestCardNumber) {
    showMessage(*this, "请输入信用卡卡号!", "提示", "确定", "");
    return;
  }
  if (moneyTxt->money() == 0) {
    showErrorMsg("请输入正确的金额!");
    return;
  }
  // Tried before the order is made, so that a holder name which cannot go into the remark is
  // reported while it can still be corrected.
  if (!repaymentRemark()) {
    showMessage(*this, kCommaInHolder, "提示", "确定", "");
    return;
  }
  disableIpnut();
  // Real-time is chosen although realtime is false: the order waits for the answer to the alert,
  // and this method ends without it.
  if (!realtime && realtimePayment->isSelected()) {
    auto question = std::make_shared<ui::AlertView>(
        "提示", kRealtimeQuestion,
        std::weak_ptr<ui::AlertViewDelegate>(
            std::static_pointer_cast<CreditcardPaymentViewController>(shared_from_this())),
        "确定", std::vector<std::string>{"取消"});
    question->setTag(kRealtimeQuestionTag);
    question->show();
    return;
  }
  pushToOrder();
}

void CreditcardPaymentViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
  // Index 0 is "确定", given ahead of the list of further titles; "取消" leaves the form open and
  // makes no order.
  if (alert.tag() == kRealtimeQuestionTag && buttonIndex == 0) pushToOrder();
}

void CreditcardPaymentViewController::disableIpnut() {
  cardNameTxt->resignFirstResponder();
  cardNumberTxt->resignFirstResponder();
  moneyTxt->resignFirstResponder();
}

std::optional<std::string> CreditcardPaymentViewController::repaymentRemark() const {
  // The holder, three empty fields and the repayment day: "张三,,,,5".
  return joinWireFields({cardNameTxt->text(), "", "", "", card.repaymentDate()}, ",");
}

void CreditcardPaymentViewController::pushToOrder() {
  // Built afresh, since an alert may have stood between the check in nextStep() and this call.
  const auto remark = repaymentRemark();
  if (!remark) return;  // the next step has said why
  // The order is handed over before goOrderView() opens the next screen. The product follows the
  // selected option and not realtime, so a real-time choice confirmed in the alert is kept.
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = realtimePayment->isSelected() ? kRealtimeProduct : kNormalProduct,
                .mobileNo = signedInMobileNo(),
                .orderAmount = moneyTxt->money(),
                .orderDesc = card.cardCardNo(),
                .orderRemark = *remark,
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}}});
  goOrderView();
}
