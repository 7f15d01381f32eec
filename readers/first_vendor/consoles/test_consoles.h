// The reader vendor's test consoles, opened by class name (nothing in the
// application opens them; the app host does).
#pragma once

#include <string>

// Registers every console in the screen registry under its class name.
void registerTestConsoles();

// Why no console may open now: a payment of the application holds the first
// vendor's EMV reader (its controller waits for the reader's answer on the
// payment's behalf, such as a card check waiting for the card). "" when a
// console may open. A console never takes the reader from a payment: the
// card inserted for the payment would start the console's transaction.
std::string whyNoConsoleMayOpen();

// Gives the EMV reader back after a console: unless the application's reader
// adapter drives the controller, the audio is stopped and its Bluetooth LE link
// dropped, so that the next console finds the controller as a fresh one
// does (no audio mode, no reader linked, no delegate).
void giveTheReaderBackAfterConsoles();
