/*
 * Collects a payee's card in a form and, once the user confirms it, opens the transfer screen
 * filled with that card. Bank, province, city and branch are picked on pushed chooser screens, and
 * each result arriving through a setThe... method fills a text field and the code kept beside it.
 * Those codes narrow the later choosers and end up in the card. Submitting runs from addbtnClick
 * through showInfo and its alert to the alert's dismissal, where the card is built from the fields
 * and codes as they then stand.
 */
#include "services/transfers/transfer_card_add_view_controller.h"

#include "app/widgets/long_number_field.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "services/card_number_reading.h"
#include "services/transfers/transfer_view_controller.h"

TransferCardAddViewController::TransferCardAddViewController() : OrinViewController("TransferCardAddViewController") {
  declareOutlet("cardName", cardName);
  declareOutlet("bankTxt", bankTxt);
  declareOutlet("cardNo", cardNo);
  declareOutlet("cardNo2", cardNo2);
  declareOutlet("bankProvinceTxt", bankProvinceTxt);
  declareOutlet("bankCityTxt", bankCityTxt);
  declareOutlet("bankNameTxt", bankNameTxt);
  declareOutlet("submitBtn", submitBtn);
  declareOutlet("scrollview", scrollview);
  declareAction("selectBtnClick:", &TransferCardAddViewController::selectBtnClick);
  declareAction("selectProvinceClick:", &TransferCardAddViewController::selectProvinceClick);
  declareAction("selectCityClick:", &TransferCardAddViewController::selectCityClick);
  declareAction("selectBranchClick:", &TransferCardAddViewController::selectBranchClick);
  declareAction("addbtnClick:", &TransferCardAddViewController::addbtnClick);
}

void TransferCardAddViewController::viewDidLoad() {
  setTitle("添加转账账户信息");
  OrinViewController::viewDidLoad();
  // The content size is fixed, so the form scrolls wherever the visible area is shorter: a scroll
  // view 416 high leaves 477 - 416 = 61 points to scroll.
  scrollview->setContentSize({320, 477});
  initBackTitle(*this, "back");
  styleNextButton(*submitBtn);
  // The handler holds the screen weakly: the screen owns the number field the button is added to,
  // so a strong pointer back could keep both alive for good.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  addCardReaderButton(*cardNo, this, [weak] {
    if (auto self = std::static_pointer_cast<TransferCardAddViewController>(weak.lock())) self->swipGetCardNo();
  });
}

void TransferCardAddViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // These five share one pointer type and can be reset in a loop; the two LongNumberField pointers
  // cannot join it. Only view pointers are dropped here: viewType and the chosen codes stay in the
  // object.
  for (auto* field : {&cardName, &bankTxt, &bankProvinceTxt, &bankCityTxt, &bankNameTxt}) field->reset();
  cardNo.reset();
  cardNo2.reset();
  submitBtn.reset();
  scrollview.reset();
}

// Creates the chooser from its class name, so this code depends on no chooser header. If the name
// yields no screen, or this screen is in no navigation controller, nothing opens and no message
// appears.
void TransferCardAddViewController::openChooser(const std::string& className,
                                                const std::vector<std::pair<std::string, std::string>>& scope) {
  view()->endEditing(true);
  auto chooser = ui::createScreen(className);
  auto nav = navigationController();
  if (!chooser || !nav) return;
  // The codes are set before the push, so the chooser has them by the time it is shown. A chooser
  // that is no ChooserScope is still pushed, just without them, and a code not chosen yet is
  // handed over as an empty string.
  if (auto narrowed = std::dynamic_pointer_cast<ChooserScope>(chooser)) {
    for (const auto& [what, code] : scope) {
      if (what == "bankId") narrowed->setBankId(code);
      if (what == "provinceId") narrowed->setProvinceId(code);
      if (what == "cityId") narrowed->setCityId(code);
    }
  }
  nav->pushViewController(chooser, true);
}

void TransferCardAddViewController::selectBtnClick(ui::Control&) { openChooser("BankSelectViewController", {}); }

void TransferCardAddViewController::selectProvinceClick(ui::Control&) {
  openChooser("ProvinceSelectViewController", {});
}

void TransferCardAddViewController::selectCityClick(ui::Control&) {
  openChooser("CitySelectViewController", {{"provinceId", provinceId}});
}

// The three codes are copied as they stand at the tap, so the branch list follows the latest bank,
// province and city choices.
void TransferCardAddViewController::selectBranchClick(ui::Control&) {
  openChooser("BankBranchSelectViewController", {{"bankId", bankId}, {"provinceId", provinceId}, {"cityId", cityId}});
}

// The name is only for display and the emptiness check; the code goes into the card and narrows
// the branch chooser. The field is written directly, so the view must be loaded.
void TransferCardAddViewController::setTheBank(const platform::Value& bank) {
  bankTxt->setText(platform::stringOf(bank, "bankName"));
  bankId = platform::stringOf(bank, "bankId");
}

void TransferCardAddViewController::setTheProvince(const platform::Value& province) {
  bankProvinceTxt->setText(platform::stringOf(province, "provinceName"));
  provinceId = platform::stringOf(province, "provinceCode");
}

void TransferCardAddViewController::setTheCity(const platform::Value& city) {
  bankCityTxt->setText(platform::stringOf(city, "cityName"));
  cityId = platform::stringOf(city, "cityCode");
}

// A branch uses the same keys as a bank, but here "bankName" and "bankId" are the branch's own
// name and code. They go to bankNameTxt and branchId and leave the bank's field and code alone.
void TransferCardAddViewController::setTheBankBranch(const platform::Value& branch) {
  bankNameTxt->setText(platform::stringOf(branch, "bankName"));
  branchId = platform::stringOf(branch, "bankId");
}

void TransferCardAddViewController::addbtnClick(ui::Control&) { showInfo(); }

// Reports one problem at a time, the first in the order of the checks. The length is tested before
// the two entries are compared: 11 digits typed alike in both fields give "请输入正确卡号", while 12
// digits against 11 give "两次卡号不一致".
void TransferCardAddViewController::showInfo() {
  std::optional<std::string> problem;
  if (checkEmpty(cardName)) {
    problem = "收款人姓名不得为空";
  } else if (checkEmpty(bankTxt)) {
    problem = "收款银行不得为空";
  } else if (checkEmpty(cardNo)) {
    problem = "银行卡号不得为空";
  } else if (cardNo->numberText().size() < kShortestCardNumber) {
    problem = "请输入正确卡号";
  } else if (cardNo->numberText() != cardNo2->numberText()) {
    problem = "两次卡号不一致";
  } else if (checkEmpty(bankCityTxt)) {
    problem = "收款银行城市不得为空";
  } else if (checkEmpty(bankNameTxt)) {
    problem = "支行名称不得为空";
  }
  if (problem) {
    showErrorMsg(*problem);
    // The name is the first check, so it takes the focus exactly when it is the problem just
    // shown; other problems leave the focus alone.
    if (checkEmpty(cardName)) cardName->becomeFirstResponder();
    return;
  }
  // The screen is the alert's delegate, and the transfer opens from the dismissal, not from here.
  // The alert shows the field's text(), while the checks and the card use numberText().
  auto alert = std::make_shared<ui::AlertView>(
      "友情提醒", platform::format("您确定添加的收款银行卡卡号为：%@吗？", cardNo->text()),
      std::static_pointer_cast<TransferCardAddViewController>(shared_from_this()), "取消",
      std::vector<std::string>{"确定"});
  alert->show();
}

// Display names come from the fields, identifiers from the stored codes. The province goes in by
// name only, its code serving just the choosers. The empty remark is the last part of the payee
// remark built later: holder "A" with codes "1", "2" and "3" gives "A,1,2,3,".
ModelBankCard TransferCardAddViewController::cardOfForm() const {
  ModelBankCard card;
  card.setCardCardNo(cardNo->numberText());
  card.setCardBankName(bankTxt->text());
  card.setCardProv(bankProvinceTxt->text());
  card.setCardCity(bankCityTxt->text());
  card.setCardBranchName(bankNameTxt->text());
  card.setCardUserName(cardName->text());
  card.setBankCityId(cityId);
  card.setBankId(bankId);
  card.setBranchBankId(branchId);
  card.setRemark("");
  return card;
}

void TransferCardAddViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int buttonIndex) {
  // Button 0 is "取消" and button 1 is "确定", the first of the other titles; anything but 1 leaves
  // the form as it is.
  if (buttonIndex != 1) return;
  auto transfer = std::make_shared<TransferViewController>();
  // Both values are set before the push because the transfer's viewDidLoad reads them: viewType
  // decides its title and limit, and the card fills its fields.
  transfer->setViewType(viewType);
  transfer->setTheBankCard(cardOfForm());
  if (auto nav = navigationController()) nav->pushViewController(transfer, true);
}

// Moves the focus 0.1 seconds later, after the return key's own handling has ended. The field is
// held weakly, so one released in the meantime is skipped.
void TransferCardAddViewController::focusLater(const std::shared_ptr<ui::TextField>& field) {
  std::weak_ptr<ui::TextField> weak = field;
  platform::RunLoop::main()->performAfter(0.1, [weak] {
    if (auto next = weak.lock()) next->becomeFirstResponder();
  });
}

// The fields are told apart by address. A field that is not listed, such as cardNo2, moves the
// focus nowhere, yet its return key is still accepted.
bool TransferCardAddViewController::textFieldShouldReturn(ui::TextField& field) {
  if (&field == cardName.get()) {
    focusLater(cardNo);
  } else if (&field == cardNo.get()) {
    focusLater(cardNo2);
  } else if (&field == bankNameTxt.get()) {
    focusLater(bankProvinceTxt);
  } else if (&field == bankProvinceTxt.get()) {
    focusLater(bankCityTxt);
  }
  return true;
}

void TransferCardAddViewController::swipGetCardNo() {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  readCardNumber(shared_from_this(), [weak](const std::string& text, bool failed) {
    auto self = std::static_pointer_cast<TransferCardAddViewController>(weak.lock());
    if (!self) return;
    // On failure `text` is the message to show, not a number, and both number fields keep what
    // they had.
    if (failed) {
      showMessage(*self, text, "提示", "确定", "");
      return;
    }
    // Both fields get the same grouped text, so a number that was read passes the comparison in
    // showInfo without being typed twice; the length check still applies to it.
    const std::string grouped = cardNumberInGroups(text);
    self->cardNo->setText(grouped);
    self->cardNo2->setText(grouped);
  });
}
