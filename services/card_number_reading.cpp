/*
 * Runs a card-number read together with its swipe prompt, and supplies the digit grouping and the
 * reader button of a card form. The facade reports through two callbacks, one for progress states
 * and one for the outcome; both hop to the main run loop before touching a screen and give up when
 * the form is gone. State 1 puts the prompt on top, while state 2 and the outcome take it off
 * again.
 */
#include "services/card_number_reading.h"

#include "checkout/swipe_view_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "readers/facade/qk_pos_manager.h"

namespace {

// Pops back to the form when something is on top of it.
void popBackToForm(const std::shared_ptr<ui::ViewController>& form) {
  // Does nothing when the form is already on top, so a cancel state followed by an outcome pops
  // only once.
  auto nav = form->navigationController();
  if (nav && nav->topViewController() != form) nav->popToViewController(form, false);
}

}  // namespace

void readCardNumber(const std::shared_ptr<ui::ViewController>& form, CardNumberRead done) {
  auto prompt = ui::createScreen("SwipeViewController");
  std::weak_ptr<ui::ViewController> weak = form;
  auto main = platform::RunLoop::main();
  QKPOSManager::sharedQKPOSManager()->getCardNumber(
      [weak, prompt, main](const std::string&, int state) {
        main->perform([weak, prompt, state] {
          auto self = weak.lock();
          if (!self) return;
          auto nav = self->navigationController();
          if (state == 1) {
            // A repeated state 1 finds a swipe prompt on top and pushes no second one.
            if (nav && prompt && !std::dynamic_pointer_cast<SwipeViewController>(nav->topViewController()))
              nav->pushViewController(prompt, true);
          } else if (state == 2) {
            popBackToForm(self);
          }
        });
      },
      [weak, main, done = std::move(done)](const std::string& text, bool failed) {
        main->perform([weak, done, text, failed] {
          auto self = weak.lock();
          if (!self) return;
          // The pop comes before `done`, since popping afterwards would also remove a screen that
          // `done` had pushed.
          popBackToForm(self);
          if (done) done(text, failed);
        });
      });
}

std::string cardNumberInGroups(const std::string& digits) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The blank goes in before a digit, so none leads or trails: "12345678" gives "1234 5678",
    // with the one blank added at i = 4.
    if (i > 0 && i % 4 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return grouped;
}

void addCardReaderButton(ui::TextField& field, const void* target, std::function<void()> tap) {
  auto reader = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 30});
  reader->setImage(ui::Image::named("cardSwipe.png"));
  reader->setContentMode(ui::ContentMode::ScaleAspectFit);
  reader->setName("cardSwipe");
  reader->addTarget(target, "swipGetCardNo", ui::kTouchUpInside, [tap = std::move(tap)](ui::Control&) { tap(); });
  field.setRightView(reader);
  field.setRightViewMode(ui::ViewMode::Always);
}
