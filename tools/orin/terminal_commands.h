// Commands of the app host for the simulated ZF200 Bluetooth terminal, so
// that a person can pay with it:
//   terminal on|off                 the terminal comes in range / goes away
//   terminal swipe                  swipes the test stripe card
//   terminal insert|remove          the test chip card into / out of the slot
//   terminal keys 123456 confirm    keys on its keypad (digits, confirm, esc)
//   terminal screen                 what its display shows
#pragma once

#include <iosfwd>

namespace orin {
class Host;
}

void addTerminalCommands(orin::Host& host, std::ostream& out);
