#include "readers/first_vendor/consoles/console_platform.h"

#include <cstdio>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/ui/text_input.h"

namespace consoles {

std::string localizedText(const std::string& key) { return key; }

double foundationVersionNumber() { return 1240.1; }

std::string machineName() { return "iPhone7,2"; }

void prependText(ui::TextView& view, std::string_view head) {
  std::string text(head);
  text += view.text();
  view.setText(std::move(text));
}

bool redirectStandardErrorToDocuments(const std::string& fileName) {
  const std::string path = platform::pathJoin(platform::documentsDirectory(), fileName);
  return std::freopen(path.c_str(), "a", stderr) != nullptr;
}

void terminateOwnProcess(int signal) {
  ORIN_LOG(Warning, "Console", "the process would end with signal " + std::to_string(signal));
}

}  // namespace consoles
