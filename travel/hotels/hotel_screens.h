// The screens of hotel booking: the search, the hotel list, the hotel
// detail, the room booking and the user's hotel orders, with the text
// entry and long-text screens they open.
#pragma once

// Registers them under their class names (the service menu opens the
// search by name) and the view kinds of their cells.
void registerHotelScreens();
