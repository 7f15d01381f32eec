/*
 * Shows a screen with the back button hidden, leaving the "确定" button on the right, whose tap runs
 * showInfo and through it goBack.
 */
#include "app/screens/example_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"

ExampleViewController::ExampleViewController() : OrinViewController("ExampleViewController") {}

void ExampleViewController::viewDidLoad() {
  setTitle("照片示例");
  OrinViewController::viewDidLoad();
  navigationItem().setHidesBackButton(true);
  // The handler holds the screen weakly, so a tap after the screen is gone does nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "确定", ui::BarButtonItemStyle::Done, "showInfo", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<ExampleViewController>(weak.lock()))
          self->showInfo();
      }));
}

void ExampleViewController::showInfo() { goBack(); }
