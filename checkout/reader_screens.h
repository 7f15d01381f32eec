// The reader screens: the reader chooser, the Bluetooth scan screen, the
// swipe prompt and the phone PIN screen.
#pragma once

// Registers the four screens under their class names (the reader managers
// and adapters open the chooser and the scan screen by name), installs
// the PIN screen as the facade's way to ask the PIN on the phone, and gives
// the reader code the application's navigation controller, progress
// indicator and alert.
void registerReaderScreens();
