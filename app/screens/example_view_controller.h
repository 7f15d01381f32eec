// "照片示例": a sample photo (from the interface file) left with "确定".
#pragma once

#include "app/screens/orin_view_controller.h"

class ExampleViewController : public OrinViewController {
 public:
  ExampleViewController();
  void viewDidLoad() override;
  // "确定": pops the screen, animated.
  void showInfo() override;
};
