// The agreement screen: a plain-text agreement of the application's
// resources with the edition's values filled in, left only through its
// agree button. Agreeing just closes the screen; any agreement state
// belongs to the opener.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view_controller.h"

namespace ui {
class ScrollView;
class TextView;
}  // namespace ui

class ReadProtocolViewController : public ui::ViewController {
 public:
  // Built from the interface file "ReadProtocolViewController".
  ReadProtocolViewController();

  std::shared_ptr<ui::ScrollView> scrollview;
  std::shared_ptr<ui::TextView> textview;
  // The text resource (type "txt") to show; none: "protocol".
  std::optional<std::string> fileName;
  // The title; none: "协议".
  std::optional<std::string> titleStr;
  // The agree button's title; none: "同意".
  std::optional<std::string> rightTitle;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The agree button: pops the screen, animated.
  void showInfo();
};

// Registers the agreement screens opened by name ("ReadProtocolViewController",
// "ZRWEBReadPDFViewController").
void registerAgreementScreens();
