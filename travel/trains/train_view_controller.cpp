/*
 * Adds only a name and finishing touches to TrainSearchForm; furnish() dereferences nextBtn, so
 * the button must exist before it runs.
 */
#include "travel/trains/train_view_controller.h"

#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/ui/control.h"

TrainViewController::TrainViewController() : TrainSearchForm("TrainViewController") {}

void TrainViewController::furnish() {
  initHelp(std::string("train"));
  nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));
  setCornerRadius(*nextBtn, 2);
}
