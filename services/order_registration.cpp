/*
 * Tells whether an order is still being registered by watching the progress indicator that its
 * registration put up.
 */
#include "services/order_registration.h"

#include "app/screens/msg_help.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/progress_hud.h"

bool OrderRegistration::registering() const {
  auto shown = indicator_.lock();
  return shown && shown->isShown();
}

void OrderRegistration::goOrderView(OrinViewController& screen) {
  const auto shared = MsgHelp::defaultMsgHelp();
  // The copy keeps the old indicator alive, so a new one cannot reuse its address and pass for it.
  const auto before = shared->progressHUD();
  screen.goOrderView();
  const auto& after = shared->progressHUD();
  indicator_ = after != before ? after : nullptr;
}
