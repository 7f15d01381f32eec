/*
 * Feeds typed text to the top screen's scanner by calling its symbol callback directly, always as
 * one CODE-128 symbol.
 */
#include "tools/orin/scan_command.h"

#include <memory>

#include "app/device/zbar_scan_view_controller.h"
#include "platform/ui/driver.h"
#include "tools/orin/host.h"

namespace orin {

void addScanCommand(Host& host) {
  host.addCommand("scan", {1, 1, {{"scan TEXT", "the barcode scanner that is shown reads TEXT"}}},
                  [](const std::vector<std::string>& words, Host::Done done) {
                    auto scanner = std::dynamic_pointer_cast<ZbarScanViewController>(ui::Driver().topScreen());
                    // A failed cast leaves null, and a scanner may lack its reader view, which is
                    // dereferenced below, so both are tested.
                    if (!scanner || !scanner->readerView()) return done("no barcode scanner is shown");
                    scanner->readerViewDidReadSymbols(*scanner->readerView(), {{"CODE-128", words[0]}}, nullptr);
                    done("");
                  });
}

}  // namespace orin
