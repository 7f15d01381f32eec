/*
 * Adds a tap recognizer to the screen's view that ends editing there.
 */
#include "services/background_tap.h"

#include <memory>

#include "platform/ui/gesture.h"
#include "platform/ui/view_controller.h"

void endEditingOnBackgroundTap(ui::ViewController& screen) {
  // A strong pointer in the handler would let the screen's own view keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
  screen.view()->addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>(&screen, "touchesBegan:withEvent:", [weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->view()->endEditing(true);
      }));
}
