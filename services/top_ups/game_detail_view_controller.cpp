/*
 * Turns one product row, gameDetailDic, into an order for a game account. The row has to be set
 * before the view loads, because the title, unit price, placeholders and first count range all
 * come from it. On submit, editing ends first, then checkElements tests the accounts and the count
 * against minValue and maxValue, and orderFen computes the total. Only when both succeed is the
 * order handed off, completed with the card fields and shown through goOrderView.
 */
#include "services/top_ups/game_detail_view_controller.h"

#include <limits>

#include "app/widgets/custom_text_field.h"
#include "app/widgets/number_text_field.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "server/models/model_qk_order.h"
#include "server/models/order_hand_off.h"
#include "server/models/yuan_amount.h"
#include "services/record_text.h"

GameDetailViewController::GameDetailViewController() : BaseChargeViewController("GameDetailViewController") {
  declareOutlet("desAccountTextField", desAccountTextField);
  declareOutlet("desAccountTextField2", desAccountTextField2);
  declareOutlet("priceLabel", priceLabel);
  declareOutlet("nextBtn", nextBtn);
  declareAction("submitAction:", &GameDetailViewController::submitAction);
}

void GameDetailViewController::viewDidLoad() {
  BaseChargeViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle(recordText(gameDetailDic, "cardname"));
  styleNextButton(*nextBtn);
  initElements();
}

void GameDetailViewController::viewDidUnload() {
  BaseChargeViewController::viewDidUnload();
  desAccountTextField.reset();
  desAccountTextField2.reset();
  priceLabel.reset();
  nextBtn.reset();
}

void GameDetailViewController::initElements() {
  priceLabel->setText(platform::format("单价：%@元", recordText(gameDetailDic, "pervalue")));
  const std::string account = recordText(gameDetailDic, "accountdesc");
  desAccountTextField->setPlaceholder(platform::format("请输入%@", account));
  desAccountTextField2->setPlaceholder(platform::format("请再次输入%@", account));
  chargeNumTextField->setPlaceholder("请输入充值数量");
  const auto items = platform::text::split(platform::stringOf(gameDetailDic, "amounts"), ",");
  // The text itself is tested as well as the list, so that an empty `amounts` never sets a range,
  // even if splitting it yields one empty item. For "10,20,50" the form starts on "10".
  if (!items.empty() && !platform::stringOf(gameDetailDic, "amounts").empty()) {
    chargeSegmentsTextField->setText(items.front());
    setMinMaxValue(items.front());
  }
}

platform::Value GameDetailViewController::customPickerSourceArray(CustomPickerView&) {
  // The outer array has a single element, the list built from `amounts`, which is the same text
  // initElements takes its first item from.
  return platform::Value::array({avaliableList(platform::stringOf(gameDetailDic, "amounts"))});
}

// The tests run in order and the first failure wins, so the accounts are compared only once both
// are filled in. An empty account field is reported with its own placeholder, which means
// initElements must have set the placeholders before this runs.
bool GameDetailViewController::checkElements() {
  std::optional<std::string> problem;
  const std::string count = chargeNumTextField->text();
  if (checkEmpty(desAccountTextField)) {
    problem = desAccountTextField->placeholder();
  } else if (checkEmpty(desAccountTextField2)) {
    problem = desAccountTextField2->placeholder();
  } else if (desAccountTextField->text() != desAccountTextField2->text()) {
    problem = "两次输入的帐号不一致";
  } else if (count.empty() || platform::text::doubleValue(count) == 0 ||
             platform::text::intValue(count) < minValue || platform::text::intValue(count) > maxValue) {
    // A count outside the product's counts is none of them, however the
    // field was left.
    problem = "请选择充值数量";
  }
  if (problem) showErrorMsg(*problem);
  return !problem;
}

std::optional<std::int64_t> GameDetailViewController::orderFen(const std::string& unitPrice, std::int64_t count) {
  auto fen = fenFromYuanText(unitPrice);
  // The limit is divided by the count instead of multiplying first, so the overflow is found
  // before it can happen; count <= 0 is tested earlier and keeps the division from being by zero.
  // "9.9" with a count of 3 gives 990 * 3 = 2970 fen, while a count of 2 refuses any price above
  // 4611686018427387903 fen.
  if (!fen || count <= 0 || *fen > std::numeric_limits<std::int64_t>::max() / count) return std::nullopt;
  return *fen * count;
}

void GameDetailViewController::submitAction(ui::Control&) {
  // The field being edited is asked to end, so that the count field tidies
  // its count (a count below the range is cleared) before the checks.
  view()->endEditing(false);
  if (!checkElements()) return;
  const std::int32_t count = platform::text::intValue(chargeNumTextField->text());
  // The unit price read as the decimal it is written as: 9.9 yuan once is
  // 990 fen, 0.7 yuan three times 210.
  auto fen = orderFen(recordText(gameDetailDic, "pervalue"), count);
  // A bad price stops here, before handOffOrder, so no order is created for it.
  if (!fen) {
    showErrorMsg(kBadPrice);
    return;
  }
  auto order = handOffOrder({.orderType = 1,
                             .merchantId = kMerchantId,
                             .merchantName = kMerchantName,
                             .productId = kProductId,
                             .mobileNo = signedInMobileNo(),
                             .orderAmount = *fen,
                             .orderDesc = desAccountTextField->text(),
                             .orderRemark = title(),
                             .needHandsign = false,
                             .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  // The count and the product's cardid are added to the order that handOffOrder returned. This has
  // to come before goOrderView, so that the checkout opens on a complete order.
  order->setCardnum(platform::format("%d", count));
  order->setCardid(platform::stringOf(gameDetailDic, "cardid"));
  goOrderView();
}
