#include "account/account_screens.h"

#include "account/login_view_controller.h"
#include "account/personal_view_controller.h"
#include "platform/ui/class_registry.h"

void registerAccountScreens() {
  ui::registerScreen<LoginViewController>("LoginViewController");
  ui::registerScreen<PersonalViewController>("PersonalViewController");
}
