/*
 * Takes a payee card and an amount and turns them into an order for the checkout. viewType and the
 * card are normally given before the view loads; viewDidLoad then sets the title, the amount limit
 * and whether the speed choice shows. For a remittance a picker panel slides up from below the
 * view, and confirming it stores the row in zhuanzhangType, which later selects the product.
 * nextBtnClick checks the form, builds the payee remark, hands the order over and then opens the
 * order screen.
 */
#include "services/transfers/transfer_view_controller.h"

#include "app/widgets/money_text_field.h"
#include "app/widgets/ui_view_extension.h"
#include "app/widgets/utils.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/label.h"
#include "server/models/order_hand_off.h"
#include "server/models/wire_fields.h"

namespace {

constexpr double kSpeedPanelSeconds = 0.3;

}  // namespace

TransferViewController::TransferViewController() : OrinViewController("TransferViewController") {
  declareOutlet("usernameTxt", usernameTxt);
  declareOutlet("bankTxt", bankTxt);
  declareOutlet("cardNoTxt", cardNoTxt);
  declareOutlet("cardCityTxt", cardCityTxt);
  declareOutlet("moneyTxt", moneyTxt);
  declareOutlet("moneyLbl", moneyLbl);
  declareOutlet("typeView", typeView);
  declareOutlet("zhuanzhangTypeButton", zhuanzhangTypeButton);
  declareOutlet("pickerVuew", pickerVuew);
  declareOutlet("modePicker", modePicker);
  declareOutlet("sectionView2", sectionView2);
  declareOutlet("nextBtn", nextBtn);
  declareAction("selectType:", &TransferViewController::selectType);
  declareAction("cancelSelect:", &TransferViewController::cancelSelect);
  declareAction("confirmSelect:", &TransferViewController::confirmSelect);
  declareAction("nextBtnClick:", &TransferViewController::nextBtnClick);
  declareAction("cardBtnClick:", &TransferViewController::cardBtnClick);
}

void TransferViewController::setMenuItem(const platform::Value& item) {
  viewType = platform::text::longLongValue(platform::stringOf(item, "viewType"));
}

void TransferViewController::setTheBankCard(const ModelBankCard& payee) {
  card = payee;
  // Before the view loads the outlets cannot be written, so the card is only kept; viewDidLoad
  // calls this method again with the kept card to fill the fields.
  if (!isViewLoaded()) return;
  usernameTxt->setText(card.cardUserName());
  bankTxt->setText(card.cardBankName());
  cardNoTxt->setText(card.cardCardNo());
  cardCityTxt->setText(platform::format("%@ %@", card.cardProv(), card.cardCity()));
}

void TransferViewController::viewDidLoad() {
  // viewType is read here to lay out the form, so it must be set before loading. A remittance is
  // limited to 50000 and keeps the amount label and placeholder of the layout; a super-fast
  // transfer is limited to 100000 and sets its own.
  if (isRemittance()) {
    setTitle("转账汇款");
    moneyTxt->setMaxNumber("50000");
    typeView->setHidden(false);
    zhuanzhangTypeButton->setTitleColor(*Utils::colorWithHexString("6f7278"));
    // The stored speed goes back to 0 together with the button's title, so that what is shown and
    // what is ordered agree before the picker has been used.
    zhuanzhangType = 0;
    zhuanzhangTypeButton->setTitle("快速转账");
  } else {
    setTitle("极速转账");
    moneyTxt->setMaxNumber("100000");
    moneyLbl->setText("转账金额");
    moneyTxt->setPlaceholder("请输入转账金额");
    typeView->setHidden(true);
  }
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTheBankCard(card);
  styleNextButton(*nextBtn);
  setCornerRadius(*sectionView2, 8);
  // Parked: the panel's top on the view's bottom edge.
  ui::Rect panel = pickerVuew->frame();
  // Only the top edge moves. With a view 416 high and a panel 260 high, the panel waits at 416,
  // out of sight, and is shown at 416 - 260 = 156.
  pickerVuew->setFrame({panel.x(), view()->bounds().height(), panel.width(), panel.height()});
  auto self = std::static_pointer_cast<TransferViewController>(shared_from_this());
  modePicker->setDataSource(self);
  modePicker->setDelegate(self);
}

void TransferViewController::viewDidUnload() {
  // Only the views are released. The card and viewType stay, so a later viewDidLoad can fill the
  // form again; for a remittance it also sets the speed back to 0.
  OrinViewController::viewDidUnload();
  usernameTxt.reset();
  bankTxt.reset();
  cardNoTxt.reset();
  cardCityTxt.reset();
  moneyTxt.reset();
  moneyLbl.reset();
  typeView.reset();
  zhuanzhangTypeButton.reset();
  pickerVuew.reset();
  modePicker.reset();
  sectionView2.reset();
  nextBtn.reset();
}

// The panel's position is the only record of whether it is up; no separate flag has to be kept in
// step with it.
bool TransferViewController::pickerParked() {
  return pickerVuew->frame().y() >= view()->bounds().height();
}

void TransferViewController::selectType(ui::Control&) {
  view()->endEditing(true);
  const double viewHeight = view()->bounds().height();
  auto panel = pickerVuew;
  // The state is read before the animation starts, and a panel that is already up stays where it
  // is. Editing has ended by then, so the keyboard does not cover the panel.
  const bool parked = pickerParked();
  ui::animate(kSpeedPanelSeconds, [panel, parked, viewHeight] {
    if (!parked) return;
    ui::Rect f = panel->frame();
    panel->setFrame({f.x(), viewHeight - f.height(), f.width(), f.height()});
  });
}

// Only the panel closes: the picker may have been turned, but zhuanzhangType and the button's
// title keep the last confirmed choice.
void TransferViewController::cancelSelect(ui::Control&) { hidePickerView(); }

void TransferViewController::hidePickerView() {
  if (pickerParked()) return;
  const double viewHeight = view()->bounds().height();
  auto panel = pickerVuew;
  ui::animate(kSpeedPanelSeconds, [panel, viewHeight] {
    ui::Rect f = panel->frame();
    panel->setFrame({f.x(), viewHeight, f.width(), f.height()});
  });
}

void TransferViewController::confirmSelect(ui::Control&) {
  const int row = modePicker->selectedRowInComponent(0);
  // The row number is the speed itself, row 0 fast and row 1 normal, so the order of the picker's
  // rows must match the product choice in nextBtnClick.
  zhuanzhangType = row;
  zhuanzhangTypeButton->setTitle(row == 0 ? "快速到账" : "普通汇款");
  hidePickerView();
}

std::optional<std::string> TransferViewController::pickerViewTitleForRowForComponent(ui::PickerView&, int row,
                                                                                    int) {
  return std::string(row == 0 ? "快速转账" : "普通汇款");
}

std::optional<std::string> TransferViewController::payeeRemark(const ModelBankCard& payee) {
  // The order of the fields is fixed, since the reader can tell them apart only by position. A
  // holder written "A,B" would turn five fields into six, which is why a comma gives no remark at
  // all.
  return joinWireFields({payee.cardUserName(), payee.bankCityId(), payee.bankId(), payee.branchBankId(),
                         payee.remark()},
                        ",");
}

void TransferViewController::nextBtnClick(ui::Control&) {
  std::optional<std::string> problem;
  if (checkEmpty(usernameTxt)) {
    problem = "请输入收款人!";
  } else if (checkEmpty(bankTxt)) {
    problem = "请输入收款银行!";
  } else if (checkEmpty(cardNoTxt)) {
    problem = "请输入银行卡卡号!";
  } else if (checkEmpty(cardCityTxt)) {
    problem = "请输入银行卡开户城市!";
  } else if (moneyTxt->money() == 0) {
    problem = "请输入正确的金额!";
  }
  // The remark is built even when a check has failed, but its own problem is reported only if the
  // form has no other.
  auto remark = payeeRemark(card);
  if (!problem && !remark) problem = kCommaInPayee;
  // Past this return the remark surely has a value, because a missing one has set `problem`; the
  // dereference below relies on that.
  if (problem) {
    showErrorMsg(*problem);
    return;
  }
  // The amount comes from the field, while the payee's number and remark come from the stored card
  // rather than from the texts shown.
  OrderHandOff handOff{.mobileNo = signedInMobileNo(),
                       .orderAmount = moneyTxt->money(),
                       .orderDesc = card.cardCardNo(),
                       .orderRemark = *remark};
  // The kind of transfer selects merchant, product and ways to pay. A remittance has product
  // "0000000001" when fast and "0000000000" when normal, and can be paid by card only; a
  // super-fast transfer has "0000000002" and lists account payment before the card.
  if (isRemittance()) {
    handOff.merchantId = "0002000003";
    handOff.merchantName = "转账汇款";
    handOff.productId = zhuanzhangType == 0 ? "0000000001" : "0000000000";
    handOff.payTypeDics = {{"0000000", "刷卡支付"}};
  } else {
    handOff.merchantId = "0002000005";
    handOff.merchantName = "极速转账";
    handOff.productId = "0000000002";
    handOff.payTypeDics = {{"0000001", "账户支付"}, {"0000000", "刷卡支付"}};
  }
  // The order is handed over before the order screen opens, so that it is in place when that
  // screen needs it.
  handOffOrder(handOff);
  goOrderView();
}
