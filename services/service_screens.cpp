/*
 * Enters the service screens and their custom views in the UI class registry, so that other code
 * and interface files can create them by name without knowing the type. A view kind is registered
 * with a factory that receives its interface node, a screen with its class as template argument.
 * Two groups are left to registration functions of their own. Registration has to run before the
 * first lookup of one of these names.
 */
#include "services/service_screens.h"

#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "services/bills_and_fines/bills_and_fines_screens.h"
#include "services/credit_cards/card_helper_view_controller.h"
#include "services/credit_cards/credit_card_add_view_controller.h"
#include "services/credit_cards/credit_card_cell.h"
#include "services/credit_cards/credit_card_list_view_controller.h"
#include "services/credit_cards/credit_card_table_view_controller.h"
#include "services/credit_cards/creditcard_payment_view_controller.h"
#include "services/credit_cards/jx_card_cell.h"
#include "services/credit_cards/jx_select_view.h"
#include "services/credit_cards/message_send_view_controller.h"
#include "services/credit_cards/send_message_view_controller.h"
#include "services/partner_pages/alipay_gongjiao_view_controller.h"
#include "services/partner_pages/cai_piao_web_view_controller.h"
#include "services/partner_pages/e_shop_view_controller.h"
#include "services/partner_pages/movie_view_controller.h"
#include "services/top_ups/alipay_view_controller.h"
#include "services/top_ups/game_charge_view_controller.h"
#include "services/top_ups/game_detail_view_controller.h"
#include "services/top_ups/ji_fen_charge_view_controller.h"
#include "services/top_ups/pay_device_view_controller.h"
#include "services/top_ups/phone_view_controller.h"
#include "services/top_ups/qq_coin_view_controller.h"
#include "services/transfers/super_trans_view_controller.h"
#include "services/transfers/trans_view_controller.h"
#include "services/transfers/transfer_card_add_view_controller.h"
#include "services/transfers/transfer_card_table_view_controller.h"
#include "services/transfers/transfer_view_controller.h"
#include "services/vouchers/shopping_card_record_detail_view_controller.h"
#include "services/vouchers/ticket_buy_view_controller.h"
#include "services/vouchers/ticket_order_cell.h"
#include "services/vouchers/ticket_order_list_view_controller.h"

// A new screen needs its header included above and a line here; without the line it still
// compiles, but its name cannot be found at run time.
void registerServiceScreens() {
  // The factory builds a new cell for each call and hands it the node's reuseIdentifier at
  // construction, the name by which a table finds cells it can use again. It captures nothing, so
  // it can outlive this function.
  ui::registerViewKind("JXCardCell", [](const platform::Value& node) {
    return std::make_shared<JXCardCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  ui::registerViewKind("CreditCardCell", [](const platform::Value& node) {
    return std::make_shared<CreditCardCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  // The kind's name and the class made in the lambda are tied together only by this call, so both
  // must be changed when a cell is replaced.
  ui::registerViewKind("TicketOrderCell", [](const platform::Value& node) {
    return std::make_shared<TicketOrderCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  // This view kind brings its own registration function, so its name and factory are not repeated
  // here.
  registerJXSelectViewKind();
  // The template argument picks the class and the string is the lookup key. The compiler does not
  // compare them, so a mismatched pair would build and open the wrong screen.
  ui::registerScreen<PhoneViewController>("PhoneViewController");
  ui::registerScreen<CreditCardTableViewController>("CreditCardTableViewController");
  ui::registerScreen<CreditCardListViewController>("CreditCardListViewController");
  ui::registerScreen<CreditCardAddViewController>("CreditCardAddViewController");
  // The small "c" in "Creditcard" differs from the neighbouring names; a lookup has to use exactly
  // this spelling.
  ui::registerScreen<CreditcardPaymentViewController>("CreditcardPaymentViewController");
  ui::registerScreen<TransferViewController>("TransferViewController");
  // TransViewController, TransferViewController and SuperTransViewController are three separate
  // classes with similar names, so check the full name before editing one of these lines.
  ui::registerScreen<TransViewController>("TransViewController");
  ui::registerScreen<TransferCardTableViewController>("TransferCardTableViewController");
  ui::registerScreen<TransferCardAddViewController>("TransferCardAddViewController");
  ui::registerScreen<SuperTransViewController>("SuperTransViewController");
  ui::registerScreen<AlipayViewController>("AlipayViewController");
  ui::registerScreen<GameChargeViewController>("GameChargeViewController");
  ui::registerScreen<GameDetailViewController>("GameDetailViewController");
  ui::registerScreen<QQCoinViewController>("QQCoinViewController");
  ui::registerScreen<JiFenChargeViewController>("JiFenChargeViewController");
  ui::registerScreen<PayDeviceViewController>("PayDeviceViewController");
  // MessageSendViewController and SendMessageViewController differ only in word order but are
  // separate classes; swapping their keys would go unnoticed until a screen opens.
  ui::registerScreen<MessageSendViewController>("MessageSendViewController");
  ui::registerScreen<SendMessageViewController>("SendMessageViewController");
  ui::registerScreen<CardHelperViewController>("CardHelperViewController");
  ui::registerScreen<CaiPiaoWebViewController>("CaiPiaoWebViewController");
  ui::registerScreen<EShopViewController>("EShopViewController");
  ui::registerScreen<MovieViewController>("MovieViewController");
  // Apart from AlipayViewController, which belongs to the top-ups: this one comes from the partner
  // pages.
  ui::registerScreen<AlipayGongjiaoViewController>("AlipayGongjiaoViewController");
  ui::registerScreen<TicketBuyViewController>("TicketBuyViewController");
  ui::registerScreen<TicketOrderListViewController>("TicketOrderListViewController");
  ui::registerScreen<ShoppingCardRecordDetailViewController>("ShoppingCardRecordDetailViewController");
  // These screens are listed in their own module, so additions to that group belong there.
  registerBillsAndFinesScreens();
}
