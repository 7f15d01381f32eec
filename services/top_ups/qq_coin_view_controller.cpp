#include "services/top_ups/qq_coin_view_controller.h"

#include <cstdint>
#include <optional>
#include <string>

#include "app/widgets/number_text_field.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/order_hand_off.h"
#include "server/models/yuan_amount.h"
#include "services/background_tap.h"

namespace {

// The count of coins typed: a whole number of at least one ("2.0"
// included); nothing for a count no order can pay exactly ("1.5", "1.005"),
// for zero and for no number. A coin costs a yuan, so the count is read as
// yuan, exactly.
std::optional<std::int64_t> qqCoinCount(const std::string& text) {
  auto fen = fenFromYuanText(text);
  if (!fen || *fen % 100 != 0) return std::nullopt;
  return *fen / 100;
}

}  // namespace

QQCoinViewController::QQCoinViewController() : OrinViewController("QQCoinViewController") {
  declareOutlet("QQTextField", QQTextField);
  declareOutlet("QQ2TextField", QQ2TextField);
  declareOutlet("qBNumTextField", qBNumTextField);
  declareOutlet("nextBtn", nextBtn);
  declareAction("doAction:", &QQCoinViewController::doAction);
}

void QQCoinViewController::viewDidLoad() {
  setTitle("Q币充值");
  OrinViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  QQTextField->setMaxNumber(kLargestQQ);
  QQ2TextField->setMaxNumber(kLargestQQ);
  qBNumTextField->setMaxNumber(kMostCoins);
  styleNextButton(*nextBtn);
  initBackTitle(*this, "back");
  endEditingOnBackgroundTap(*this);
}

void QQCoinViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  QQTextField.reset();
  QQ2TextField.reset();
  qBNumTextField.reset();
  nextBtn.reset();
}

void QQCoinViewController::doAction(ui::Control&) {
  const std::string qq = QQTextField->text();
  const auto coins = qqCoinCount(qBNumTextField->text());
  std::optional<std::string> problem;
  if (platform::text::utf16Length(qq) < 5) {
    problem = "请输入QQ号";
  } else if (QQ2TextField->text().empty()) {
    problem = "请再次输入QQ号";
  } else if (QQ2TextField->text() != qq) {
    problem = "两次输入的QQ号不一致";
  } else if (!coins) {
    problem = "请输入充值的Q币数量";
  }
  if (problem) {
    showErrorMsg(*problem);
    return;
  }
  // A payment without a signature, as the other top-ups.
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = title(),
                .productId = kProductId,
                .mobileNo = signedInMobileNo(),
                .orderAmount = *coins * 100,
                .orderDesc = qq,
                .orderRemark = "",
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  goOrderView();
}
