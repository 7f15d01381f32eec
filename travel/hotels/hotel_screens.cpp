/*
 * Makes the hotel flow's cell kinds and eight screens available by name, in one call that has to
 * run before a screen is looked up by its name.
 */
#include "travel/hotels/hotel_screens.h"

#include "platform/ui/class_registry.h"
#include "travel/common/detail_text_view_controller.h"
#include "travel/common/text_edit_view_controller.h"
#include "travel/hotels/hotel_cells.h"
#include "travel/hotels/hotel_detail_view_controller.h"
#include "travel/hotels/hotel_list_view_controller.h"
#include "travel/hotels/hotel_order_list_view_controller.h"
#include "travel/hotels/hotel_view_controller.h"
#include "travel/hotels/room_detail_view_controller.h"

void registerHotelScreens() {
  registerHotelCellKinds();
  // Each string repeats the class name of its template argument. The compiler does not compare the
  // two, so renaming a class means changing both.
  ui::registerScreen<HotelViewController>("HotelViewController");
  ui::registerScreen<HotelListViewController>("HotelListViewController");
  ui::registerScreen<HotelDetailViewController>("HotelDetailViewController");
  ui::registerScreen<RoomDetailViewController>("RoomDetailViewController");
  ui::registerScreen<HotelOrderListViewController>("HotelOrderListViewController");
  ui::registerScreen<HotelOrderStateViewController>("HotelOrderStateViewController");
  ui::registerScreen<DetailTextViewController>("DetailTextViewController");
  ui::registerScreen<TextEditViewController>("TextEditViewController");
}
