// What the test consoles take from the platform, in one place: the string
// table, the device's Foundation version and machine name, the on-screen
// log's prepend, standard error into Documents, and ending the own process.
#pragma once

#include <string>
#include <string_view>

namespace ui {
class TextView;
}

namespace consoles {

// The text of a key in the application's string table; a key the table
// lacks shows as itself.
std::string localizedText(const std::string& key);

// The device's Foundation version number and the machine name of its
// hardware.
double foundationVersionNumber();
std::string machineName();

// Puts `head` in front of the text view's text without copying the text
// already there.
void prependText(ui::TextView& view, std::string_view head);

// Reopens standard error appending to Documents/<fileName>.
bool redirectStandardErrorToDocuments(const std::string& fileName);
// The console log is written to standard error from now on: the log's
// lines go there (also when they go to a file), its info lines, the
// consoles' lines among them, included.
void keepConsoleLogOnStandardError();

// Sends `signal` to the own process (whose test face records it instead).
void terminateOwnProcess(int signal);

}  // namespace consoles
