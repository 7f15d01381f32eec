// The balance label of the prepaid-card screens: text colour 833b17,
// whether made in code or by an interface file ("ZSLabel").
#pragma once

#include "platform/ui/label.h"

class ZSLabel : public ui::Label {
 public:
  ZSLabel();
  explicit ZSLabel(ui::Rect frame);

 private:
  void applyLook();
};
