/*
 * Writes the card's balance into the label once, at load, so the card must be set before that.
 */
#include "account/cards/card_balance_view_controller.h"

#include <cstdio>

#include "app/widgets/zs_label.h"

CardBalanceViewController::CardBalanceViewController()
    : OrinViewController("CardBalanceViewController") {
  declareOutlet("balanceLabel", balanceLabel);
}

void CardBalanceViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("余额");
  initBackTitle(*this, "back");
  view()->setBackgroundColor(ui::Color::clear());
  char text[64];
  // The balance counts fen: 12345 shows as ￥123.45.
  std::snprintf(text, sizeof text, "￥%.2f", static_cast<double>(card.balance()) / 100.0);
  balanceLabel->setText(text);
}
