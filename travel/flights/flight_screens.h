// The screens of flight booking, registered under their class names (the
// service menu and the other screens open them by name), and the view
// kinds of their rows' interface files.
#pragma once

void registerFlightScreens();
