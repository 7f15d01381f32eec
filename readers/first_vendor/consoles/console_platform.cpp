/*
 * Each function hands its arguments straight to the platform layer and keeps nothing between
 * calls; only keepConsoleLogOnStandardError makes a decision of its own, about the log level.
 */
#include "readers/first_vendor/consoles/console_platform.h"

#include "platform/foundation/log.h"
#include "platform/foundation/log_file.h"
#include "platform/foundation/process.h"
#include "platform/foundation/standard_error.h"
#include "platform/foundation/string_table.h"
#include "platform/ui/device.h"
#include "platform/ui/text_input.h"

namespace consoles {

std::string localizedText(const std::string& key) { return platform::localizedString(key); }

double foundationVersionNumber() { return ui::Device::current().foundationVersionNumber; }

std::string machineName() { return ui::Device::current().machineName; }

void prependText(ui::TextView& view, std::string_view head) { view.prependText(head); }

bool redirectStandardErrorToDocuments(const std::string& fileName) {
  return platform::redirectStandardErrorToDocuments(fileName);
}

void keepConsoleLogOnStandardError() {
  // The level is set only when info lines are not logged yet, so a more detailed level chosen
  // earlier is not cut back to Info.
  if (!platform::logEnabled(platform::LogLevel::Info)) platform::setLogLevel(platform::LogLevel::Info);
  platform::logAlsoOnStandardError();
}

void terminateOwnProcess(int signal) { platform::Process::terminateSelf(signal); }

}  // namespace consoles
