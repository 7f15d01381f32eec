// The plain QR scan screen: an NVQRView filling the screen; each code read
// is shown in an alert that copies the text to the general pasteboard and
// leaves, or scans again.
#pragma once

#include <memory>
#include <string>

#include "app/device/nv_qr_view.h"
#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"

class NVQRViewController : public ui::ViewController,
                           public NVQRDelegate,
                           public ui::AlertViewDelegate {
 public:
  // Built from the interface file "NVQRViewController", whose view is an
  // NVQRView.
  NVQRViewController();

  std::shared_ptr<NVQRView> qrView();

  void viewDidLoad() override;
  // The back button: pops the screen, animated.
  void backAction();

  // A code was read: "扫描结果" with its text, "重新扫描" and "复制结果".
  void NVQRViewDidGetContent(const std::string& text) override;
  void NVQRViewDidGetImage(const std::shared_ptr<const ui::Image>& image) override;
  void NVQRViewError(const std::string& error) override;

  // "复制结果" copies the text and leaves; "重新扫描" scans again.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
};

// Registers the scan screens opened by name ("NVQRViewController",
// "ZbarScanViewController") and the view kind "NVQRView" of interface
// files. Safe to call more than once.
void registerScanScreens();
