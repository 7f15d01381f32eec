// The host's "console" command: the reader vendor's test consoles, which
// nothing in the application opens, presented over the visible screen; the
// host's reader commands then drive the simulated readers under them.
//
//   console emv|pinpad|audio   presents the unified, the PIN-pad or the audio
//                              EMV reader's console (one console at a time)
//   console simulator on|off   starts or stops the simulator server on port
//                              9999 (the unified console's online step)
#pragma once

namespace orin {

class Host;

void addConsoleCommands(Host& host);

}  // namespace orin
