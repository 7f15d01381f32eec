// The host's "console" command: the reader vendor's test consoles, which
// nothing in the application opens, presented over the visible screen; the
// host's reader commands then drive the simulated readers under them.
//
//   console emv|pinpad|audio   presents the unified, the PIN-pad or the audio
//                              EMV reader's console (one console at a time)
//   console simulator on [approve|decline]
//                              starts the simulator server on port 9999 (the
//                              unified console's online step), or changes its
//                              answer: approval "8A023030" (the default) or
//                              decline "8A023035"
//   console simulator off      stops it
//
// With a console up, the reader commands play the card (a chip card
// inserted, a card swiped with its service code, an amount or a PIN typed
// on the pad) and the screen commands its buttons and switches: a whole
// transaction runs at the host.
#pragma once

namespace orin {

class Host;

void addConsoleCommands(Host& host);

}  // namespace orin
