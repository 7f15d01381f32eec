// The reader screens: the reader chooser, the Bluetooth scan screen, the
// swipe prompt and the phone PIN screen.
#pragma once

// Registers the four screens under their class names and installs them,
// with the application's progress indicator and alert, as how the reader
// code's intents show (readers/facade/reader_intents.h): the chooser when
// a reader is to be chosen, the scan screen in a window of its own for the
// search, the PIN screen when a PIN is asked.
void registerReaderScreens();
