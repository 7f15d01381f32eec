/*
 * Fills the UI registry with the travel module's names, pairing each with the type to build. Row
 * cells get a factory that reads the interface node, while screens are registered by type alone.
 * Flight and hotel entries come from their own functions, called at the end. All this has to run
 * before anything looks up one of these names.
 */
#include "travel/travel_screens.h"

#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "travel/common/train_passenger_add_view_controller.h"
#include "travel/common/train_passenger_cell.h"
#include "travel/flights/flight_screens.h"
#include "travel/hotels/hotel_screens.h"
#include "travel/trains/train_city_history_view_controller.h"
#include "travel/trains/train_number_cell.h"
#include "travel/trains/train_number_list_view_controller.h"
#include "travel/trains/train_order_history_cell.h"
#include "travel/trains/train_order_history_view_controller.h"
#include "travel/trains/train_order_view_controller.h"
#include "travel/trains/train_out_time_view_controller.h"
#include "travel/trains/train_passenger_view_controller.h"
#include "travel/trains/train_search_view_controller.h"
#include "travel/trains/train_station_list_view_controller.h"
#include "travel/trains/train_type_view_controller.h"
#include "travel/trains/train_view_controller.h"

void registerTravelScreens() {
  // The factory makes a new cell on each call and passes on the node's "reuseIdentifier", so the
  // identifier is set in the interface data and not here.
  ui::registerViewKind("TrainPassengerCell", [](const platform::Value& node) {
    return std::make_shared<TrainPassengerCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  ui::registerViewKind("TrainNumberCell", [](const platform::Value& node) {
    return std::make_shared<TrainNumberCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  ui::registerViewKind("TrainOrderHistoryCell", [](const platform::Value& node) {
    return std::make_shared<TrainOrderHistoryCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  // The string is the lookup key and isn't derived from the type: renaming a class leaves its key
  // as it was, and changing a key means changing whatever opens the screen by that name.
  ui::registerScreen<TrainPassengerAddViewController>("TrainPassengerAddViewController");
  ui::registerScreen<TrainOrderViewController>("TrainOrderViewController");
  ui::registerScreen<TrainStationListViewController>("TrainStationListViewController");
  ui::registerScreen<TrainTypeViewController>("TrainTypeViewController");
  ui::registerScreen<TrainViewController>("TrainViewController");
  ui::registerScreen<TrainSearchViewController>("TrainSearchViewController");
  ui::registerScreen<TrainNumberListViewController>("TrainNumberListViewController");
  ui::registerScreen<TrainOrderHistoryViewController>("TrainOrderHistoryViewController");
  ui::registerScreen<TrainOutTimeViewController>("TrainOutTimeViewController");
  ui::registerScreen<TrainCityHistoryViewController>("TrainCityHistoryViewController");
  ui::registerScreen<TrainPassengerViewController>("TrainPassengerViewController");
  // This one call registers the flight and hotel screens too, through the two functions below.
  registerFlightScreens();
  registerHotelScreens();
}
