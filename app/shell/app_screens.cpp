/*
 * Gathers the registration functions of the single layers into two calls, one for screens and one
 * for view kinds.
 */
#include "app/shell/app_screens.h"

#include "app/device/nv_qr_view_controller.h"
#include "app/screens/about_view_controller.h"
#include "app/screens/base_list_view_controller.h"
#include "app/screens/orin_view_controller.h"
#include "app/screens/read_protocol_view_controller.h"
#include "app/shell/shell_screens.h"
#include "app/web/html5_view_controller.h"
#include "app/web/web_screens.h"
#include "app/widgets/custom_text_field.h"
#include "app/widgets/sms_button.h"
#include "app/widgets/utils.h"

// A screen missing here cannot be created by its class name.
void registerAppScreens() {
  registerBaseScreens();
  registerShellScreens();
  registerWebScreens();
  registerHtml5Screens();
  registerScanScreens();
  registerAgreementScreens();
  registerInformationScreens();
}

// Must run before an interface file naming one of these kinds is loaded; the launch calls it
// before making the window.
void registerAppViewKinds() {
  registerInterfaceKitViewKinds();
  registerInputFieldViewKinds();
  registerSMSButtonViewKind();
  registerPullTableViewKind();
}
