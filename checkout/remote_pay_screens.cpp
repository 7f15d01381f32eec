/*
 * Ties class names to the screens of the payments without a reader, so that a screen can be
 * created from its name alone; the registration has to run before the first such creation.
 */
#include "checkout/remote_pay_screens.h"

#include "app/widgets/custom_text_field.h"
#include "checkout/aplipay_view_controller.h"
#include "checkout/hx_no_card_view_controller.h"
#include "checkout/no_card_pay_vc.h"
#include "checkout/order_detail_vc.h"
#include "checkout/order_list_vc.h"
#include "checkout/order_status_vc.h"
#include "checkout/qr_view_controller.h"
#include "checkout/sonic_wave_nfc_vc.h"
#include "platform/ui/class_registry.h"

void registerRemotePayScreens() {
  // The payer-code field is a CustomTextField of the interface file.
  registerInputFieldViewKinds();
  ui::registerScreen<NoCardPayVC>("NoCardPayVC");
  ui::registerScreen<HXNoCardViewController>("HXNoCardViewController");
  // The checkout passes exactly this spelling to ui::createScreen, so changing the string here
  // alone would stop the Alipay entry from opening.
  ui::registerScreen<AplipayViewController>("AplipayViewController");
  ui::registerScreen<QRViewController>("QRViewController");
  ui::registerScreen<SonicWaveNFCVC>("SonicWaveNFCVC");
  ui::registerScreen<OrderStatusVC>("OrderStatusVC");
  ui::registerScreen<OrderListVC>("OrderListVC");
  ui::registerScreen<OrderDetailVC>("OrderDetailVC");
}
