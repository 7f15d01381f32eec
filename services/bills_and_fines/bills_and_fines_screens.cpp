/*
 * Ties text names to the classes of these screens and of the violation list's cell, so that they
 * can be created by name. It has to run before one of these names is looked up.
 */
#include "services/bills_and_fines/bills_and_fines_screens.h"

#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "services/bills_and_fines/gong_jiao_view_controller.h"
#include "services/bills_and_fines/traffic_fines_view_controller.h"
#include "services/bills_and_fines/traffic_list_view_controller.h"

void registerBillsAndFinesScreens() {
  // The cell is built from its layout node, whose "reuseIdentifier" is handed to the constructor.
  ui::registerViewKind("TrafficListCell", [](const platform::Value& node) {
    return std::make_shared<TrafficListCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  ui::registerScreen<GongJiaoViewController>("GongJiaoViewController");
  ui::registerScreen<TrafficFinesViewController>("TrafficFinesViewController");
  ui::registerScreen<TrafficCityListViewController>("TrafficCityListViewController");
  ui::registerScreen<TrafficListViewController>("TrafficListViewController");
}
