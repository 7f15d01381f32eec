// The screens of train booking (the two search forms with their band,
// type, station and searched-pair pickers, the train list, the order
// form, the order history, and the frequent passengers with their entry)
// and of flight booking.
#pragma once

// Registers them under their class names (menus and the search forms open
// them by name) and the view kinds of their row interface files
// ("TrainPassengerCell", "TrainNumberCell", "TrainOrderHistoryCell").
void registerTravelScreens();
