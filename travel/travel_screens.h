// The screens of train booking (the frequent passenger entry, the train
// order form, the station picker and the train type choice) and of flight
// booking.
#pragma once

// Registers them under their class names (menus and the search forms open
// them by name) and the view kind "TrainPassengerCell" of their interface files.
void registerTravelScreens();
