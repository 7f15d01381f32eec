// The version screen "版本信息": the installed version, the agent or
// company behind this installation, and a QR code of the address the
// application is downloaded from, for another phone to scan.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class AboutViewController : public OrinViewController {
 public:
  // Built from the interface file "AboutViewController".
  AboutViewController();

  std::shared_ptr<ui::Label> versionLabel;
  std::shared_ptr<ui::Label> companyLabel;
  std::shared_ptr<ui::ImageView> qrImageView;

  void viewDidLoad() override;
  void viewDidUnload() override;
};

// Registers the information screens opened by name ("AboutViewController",
// "ExampleViewController", "GuideViewController",
// "SearchHistoryViewController", "SigninPopViewController").
void registerInformationScreens();
