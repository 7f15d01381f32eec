/*
 * Ties names to constructors, so that the flight screens and the cells of their rows can be
 * created from a string at run time. Cells go into the registry of view kinds, each with a factory
 * fed by a layout node, and screens into the registry of screens. registerFlightScreens has to run
 * before one of them is asked for by name.
 */
#include "travel/flights/flight_screens.h"

#include <memory>
#include <string>

#include "app/widgets/utils.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "travel/flights/air_list_view_controller.h"
#include "travel/flights/air_route_cell.h"
#include "travel/flights/air_route_header_cell.h"
#include "travel/flights/airport_view_controller.h"
#include "travel/flights/order_list_cell.h"
#include "travel/flights/passenger_cell.h"
#include "travel/flights/passenger_view_controller.h"
#include "travel/flights/plane_detail_view_controller.h"
#include "travel/flights/plane_order_detail_view_controller.h"
#include "travel/flights/plane_order_list_view_controller.h"
#include "travel/flights/plane_order_view_controller.h"
#include "travel/flights/plane_view_controller.h"

namespace {

// Cell needs a constructor that takes the reuse identifier; the identifier comes from the layout
// node, not from the kind's name.
template <class Cell>
void registerFlightCell(const std::string& kind) {
  ui::registerViewKind(kind, [](const platform::Value& node) {
    return std::make_shared<Cell>(platform::stringOf(node, "reuseIdentifier"));
  });
}

}  // namespace

void registerFlightScreens() {
  // The interface files use the kit's labels.
  registerInterfaceKitViewKinds();
  registerFlightCell<AirRouteCell>("AirRouteCell");
  registerFlightCell<AirRouteHeaderCell>("AirRouteHeaderCell");
  registerFlightCell<PassengerCell>("PassengerCell");
  registerFlightCell<OrderListCell>("OrderListCell");
  ui::registerScreen<PlaneViewController>("PlaneViewController");
  ui::registerScreen<AirportViewController>("AirportViewController");
  ui::registerScreen<AirListViewController>("AirListViewController");
  ui::registerScreen<PlaneDetailViewController>("PlaneDetailViewController");
  // The booking form asks for this screen by the same string and casts the result to
  // PassengerViewController, so name and type must stay paired.
  ui::registerScreen<PassengerViewController>("PassengerViewController");
  ui::registerScreen<PlaneOrderViewController>("PlaneOrderViewController");
  ui::registerScreen<PlaneOrderListViewController>("PlaneOrderListViewController");
  ui::registerScreen<PlaneOrderDetailViewController>("PlaneOrderDetailViewController");
}
