/*
 * Registers two screens under their class names, so that ui::createScreen can build them by name.
 */
#include "app/shell/shell_screens.h"

#include "app/shell/apps_view_controller.h"
#include "app/shell/not_ready_view_controller.h"
#include "platform/ui/class_registry.h"

void registerShellScreens() {
  ui::registerScreen<AppsViewController>("AppsViewController");
  ui::registerScreen<NotReadyViewController>("NotReadyViewController");
}
