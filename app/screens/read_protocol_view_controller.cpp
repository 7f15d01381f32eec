/*
 * Shows an agreement text from the bundle with the values of OEM::alldata() substituted, and
 * leaves through one bar button. The opener sets the optional texts before the view loads, because
 * viewDidLoad reads them there and falls back to the defaults. The button calls showInfo, which
 * pops the screen. registerAgreementScreens makes this screen and the PDF one available by name.
 */
#include "app/screens/read_protocol_view_controller.h"

#include "app/screens/zrweb_read_pdf_view_controller.h"
#include "app/shell/oem.h"
#include "app/widgets/ns_string_cv_template_additions.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"

namespace {

// The resource's text; empty when it is missing or not UTF-8.
std::string readText(const std::string& name) {
  auto path = platform::Bundle::main()->pathForResource(name, "txt");
  if (!path) return {};
  auto text = platform::readFile(*path);
  // A failed read and invalid UTF-8 end like a missing resource, so viewDidLoad needs no error
  // path.
  if (!text || !platform::text::isValidUtf8(*text)) return {};
  return *text;
}

}  // namespace

ReadProtocolViewController::ReadProtocolViewController()
    : ui::ViewController("ReadProtocolViewController") {
  declareOutlet("scrollview", scrollview);
  declareOutlet("textview", textview);
}

void ReadProtocolViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle(titleStr.value_or("协议"));

  // A strong capture would tie the screen to its own bar item in a cycle and keep both alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      rightTitle.value_or("同意"), ui::BarButtonItemStyle::Done, "showInfo",
      [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<ReadProtocolViewController>(weak.lock()))
          self->showInfo();
      }));
  // The agree button is the only way back.
  navigationItem().setLeftBarButtonItem(nullptr);
  navigationItem().setHidesBackButton(true);

  // The bar is set up before this return, so a screen without the text outlet can still be left.
  if (!textview) return;
  textview->setTextColor(ui::Color::blackColor());
  const std::string text = readText(fileName.value_or("protocol"));
  textview->setText(cvStringByApplyingSubstitutions(text, OEM::alldata()));
}

void ReadProtocolViewController::viewDidUnload() {
  ui::ViewController::viewDidUnload();
  // The texts stay: a view loaded again shows the same agreement.
  scrollview.reset();
  textview.reset();
}

void ReadProtocolViewController::showInfo() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void registerAgreementScreens() {
  ui::registerScreen<ReadProtocolViewController>("ReadProtocolViewController");
  ui::registerScreen<ZRWEBReadPDFViewController>("ZRWEBReadPDFViewController");
}
