/*
 * Ties class names to factories, so that screens and interface files can be created from text; it
 * has to run before the first such lookup.
 */
#include "checkout/order_entry_screens.h"

#include "checkout/account_payment_view_controller.h"
#include "checkout/bank_balance_view_controller.h"
#include "checkout/large_gather_view_controller.h"
#include "checkout/number_pay_view_controller.h"
#include "checkout/order_receipt_view_controller.h"
#include "checkout/payment_view_controller.h"
#include "checkout/receipt_view_controller.h"
#include "checkout/user_swipe_card_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "platform/ui/map_view.h"

void registerOrderEntryScreens() {
  ui::registerMapViewKind();
  // The reuse identifier comes from the layout node. OrderReceiptViewController dequeues with
  // "OrderReceiptCell", so the node must carry that same text for its cells to be reused.
  ui::registerViewKind("OrderReceiptCell", [](const platform::Value& node) {
    return std::make_shared<OrderReceiptCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  // Callers find a screen by this string, so renaming a class must not change it unless they
  // change too.
  ui::registerScreen<PaymentViewController>("PaymentViewController");
  ui::registerScreen<AccountPaymentViewController>("AccountPaymentViewController");
  ui::registerScreen<LargeGatherViewController>("LargeGatherViewController");
  ui::registerScreen<NumberPayViewController>("NumberPayViewController");
  ui::registerScreen<ReceiptViewController>("ReceiptViewController");
  ui::registerScreen<UserSwipeCardController>("UserSwipeCardController");
  ui::registerScreen<BankBalanceViewController>("BankBalanceViewController");
  ui::registerScreen<OrderReceiptViewController>("OrderReceiptViewController");
}
