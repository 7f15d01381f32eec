/*
 * Runs a scan screen whose root view is an NVQRView built from an interface file. Once loaded, the
 * controller makes itself the view's delegate, shows each text it receives in an alert, and acts
 * on the button that closed the alert: copy and leave, or scan again. The view kind must be
 * registered before the interface file is built, so both the constructor and registerScanScreens
 * see to it.
 */
#include "app/device/nv_qr_view_controller.h"

#include "platform/ui/pasteboard.h"

#include <mutex>

#include "app/device/zbar_scan_view_controller.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_image_size.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "platform/ui/navigation_controller.h"

namespace {

// Each title is both shown on a button and compared when the alert closes, so the two uses must
// share one constant.
constexpr const char* kScanAgain = "重新扫描";
constexpr const char* kCopy = "复制结果";

// Called from two places; the once flag keeps the kind from being registered twice.
void registerQRViewKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::registerViewKind("NVQRView", [](const platform::Value& node) {
      // Made at its final size, so that the camera preview and the scan
      // frame are laid out for it.
      ui::Rect frame;
      // A "frame" of [0, 64, 320, 416] is handed on in that order. A missing one, or an array
      // without exactly four entries, leaves the default Rect.
      if (const auto* f = platform::member(node, "frame"); f && f->is_array() && f->size() == 4) {
        frame = {platform::asDouble((*f)[0]), platform::asDouble((*f)[1]),
                 platform::asDouble((*f)[2]), platform::asDouble((*f)[3])};
      }
      return NVQRView::create(frame);
    });
  });
}

}  // namespace

NVQRViewController::NVQRViewController() : ui::ViewController("NVQRViewController") {
  registerQRViewKind();
}

// Null when the root view is of another kind, so callers test the result.
std::shared_ptr<NVQRView> NVQRViewController::qrView() {
  return std::dynamic_pointer_cast<NVQRView>(view());
}

void NVQRViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("扫描");
  if (auto qr = qrView()) {
    qr->setDelegate(std::dynamic_pointer_cast<NVQRDelegate>(shared_from_this()));
  }
  auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 22, 22});
  back->setImage(imageName("back"));  // the picture "back@2x.png" on a 2x screen
  back->setName("back");
  // The button is held by this controller's navigation item, so a strong pointer in its handler
  // would keep the controller alive through a cycle.
  std::weak_ptr<ViewController> weak = weak_from_this();
  back->addTarget(this, "backAction", ui::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<NVQRViewController>(weak.lock())) self->backAction();
  });
  navigationItem().setLeftBarButtonItem(NVBarButtonItem::withCustomView(back));
}

void NVQRViewController::backAction() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void NVQRViewController::NVQRViewDidGetContent(const std::string& text) {
  auto self = std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this());
  auto alert = std::make_shared<ui::AlertView>("扫描结果", text, self, kScanAgain,
                                               std::vector<std::string>{kCopy});
  alert->show();
}

void NVQRViewController::NVQRViewDidGetImage(const std::shared_ptr<const ui::Image>&) {}

void NVQRViewController::NVQRViewError(const std::string&) {}

void NVQRViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
  // Buttons are told apart by title rather than index, so their order in the alert does not
  // matter. The alert's message is the scanned text itself, which is why no field keeps it.
  const std::string title = alert.buttonTitleAtIndex(buttonIndex);
  if (title == kCopy) {
    ui::Pasteboard::generalPasteboard()->setString(alert.message());
    backAction();
  } else if (title == kScanAgain) {
    if (auto qr = qrView()) qr->startScan();
  }
}

void registerScanScreens() {
  registerQRViewKind();
  ui::registerScreen<NVQRViewController>("NVQRViewController");
  ui::registerScreen<ZbarScanViewController>("ZbarScanViewController");
}
