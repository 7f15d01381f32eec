// The label of the registration screens: text colour ddccff on a clear
// background, whether made in code or by an interface file ("JXLabel").
#pragma once

#include "platform/ui/label.h"

class JXLabel : public ui::Label {
 public:
  JXLabel();
  explicit JXLabel(ui::Rect frame);

 private:
  void applyLook();
};
