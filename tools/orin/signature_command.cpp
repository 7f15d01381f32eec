/*
 * Finds the signature pad by its "@drawingView" name through the UI driver and draws one fixed
 * stroke of three points on it.
 */
#include "tools/orin/signature_command.h"

#include <memory>

#include "checkout/freehand_drawing_view.h"
#include "platform/ui/driver.h"
#include "tools/orin/host.h"

namespace orin {

void addSignatureCommand(Host& host) {
  host.addCommand("sign", {0, 0, {{"sign", "sign on the signature pad that is shown"}}},
                  [](const std::vector<std::string>&, Host::Done done) {
                    ui::Driver driver;
                    if (!driver.exists("@drawingView")) return done("no signature pad is shown");
                    auto pad =
                        std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
                    // The name alone does not prove the type: a view of another class gives null
                    // here and is refused likewise.
                    if (!pad) return done("no signature pad is shown");
                    pad->drawStroke({{40, 60}, {120, 90}, {200, 70}});
                    done("");
                  });
}

}  // namespace orin
