/*
 * Adds the order button and the button colour to the shared search form, which calls furnish while
 * loading, once its outlets are needed.
 */
#include "travel/trains/train_search_view_controller.h"

#include "app/widgets/ui_image_size.h"
#include "app/widgets/utils.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"

TrainSearchViewController::TrainSearchViewController()
    : TrainSearchForm("TrainSearchViewController") {}

void TrainSearchViewController::furnish() {
  // The form holds the bar button, so its handler keeps only a weak pointer and does nothing once
  // the form is gone.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(Utils::rightAddButtonItemWithTitle(
      "我的订单", this, "showOrderList:", [weak](ui::Control& sender) {
        if (auto self = std::static_pointer_cast<TrainSearchViewController>(weak.lock()))
          self->showOrderList(sender);
      }));
  nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));
}
