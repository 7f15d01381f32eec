/*
 * Checks a collection form and keeps it once it is valid. nextBtnClick leads to nextStep, which
 * asks formProblem for the first problem and either shows it in an alert or stores the three
 * fields in checked_, where checkedForm reads them.
 */
#include "checkout/receipt_view_controller.h"

#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "server/global_info.h"

namespace {

// The yen sign (U+00A5) that may stand before a collection amount.
constexpr std::string_view kCollectionYen = "\u00A5";

}  // namespace

ReceiptViewController::ReceiptViewController() : OrinViewController("ReceiptViewController") {
  declareOutlet("phoneTxt", phoneTxt);
  declareOutlet("moneyTxt", moneyTxt);
  declareOutlet("memoTxt", memoTxt);
  declareOutlet("submitBtn", submitBtn);
  // viewDidLoad uses bgview without a null check, so this outlet has to be connected before it
  // runs.
  declareOutlet("bgview", bgview);
  declareAction("nextBtnClick:", &ReceiptViewController::nextBtnClick);
}

void ReceiptViewController::viewDidLoad() {
  setTitle("即收款");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  bgview->layer().cornerRadius = 8;
  bgview->setClipsToBounds(true);
}

std::optional<std::string> ReceiptViewController::formProblem(const std::string& amount,
                                                              const std::string& payer) {
  if (amount.empty() || amount == kCollectionYen) return "请输入收款金额!";
  if (!GlobalInfo::Checkformate(amount, "[0-9,\u00A5][0-9.]{1,}") || !GlobalInfo::CheckMonyInput(amount))
    return "请输入正确的金额!";
  if (payer.empty()) return "请输入付款方手机号码!";
  // Ten characters are refused and 11 pass; longer numbers pass too.
  if (platform::text::utf16Length(payer) <= 10) return "输入的手机号码少于11位。";
  return std::nullopt;
}

void ReceiptViewController::nextBtnClick(ui::Control&) { nextStep(); }

void ReceiptViewController::nextStep() {
  const std::string amount = moneyTxt->text();
  if (auto problem = formProblem(amount, phoneTxt->text())) {
    auto self = std::static_pointer_cast<ReceiptViewController>(shared_from_this());
    std::make_shared<ui::AlertView>("提示", *problem, std::weak_ptr<ui::AlertViewDelegate>(self), "确定")
        ->show();
    return;
  }
  // The sign takes two bytes in UTF-8, so its size is cut off rather than one char: "¥12.50" is
  // kept as "12.50".
  std::string yuan = amount.starts_with(kCollectionYen) ? amount.substr(kCollectionYen.size()) : amount;
  // A form that fails has returned above, which leaves the earlier valid one in place.
  checked_ = Collection{yuan, phoneTxt->text(), memoTxt->text()};
}
