/*
 * Picks a title and an animation by the reader type that the reader facade reports, and turns a
 * tap on the cancel button into a call that asks the same facade to stop the read.
 */
#include "checkout/swipe_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/sv_gif_view.h"
#include "platform/foundation/bundle.h"
#include "readers/facade/qk_pos_manager.h"

SwipeViewController::SwipeViewController() : OrinViewController("SwipeViewController") {}

// Types 1 to 4 ask for a swipe alone; 21, 23 and 24 also offer inserting the card, with their own
// animation. An unlisted type, such as 22, falls to the default.
SwipeViewController::Prompt SwipeViewController::promptForPOSType(int type) {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
      return {"请刷卡", "cardSwipe@2x"};
    case 21:
    case 23:
    case 24:
      return {"请刷卡或插卡", "cardR360"};
    default:
      return {"请刷卡或插卡", "cardIc"};
  }
}

void SwipeViewController::viewDidLoad() {
  const Prompt prompt = promptForPOSType(QKPOSManager::sharedQKPOSManager()->currentPOSType());
  setTitle(prompt.title);
  OrinViewController::viewDidLoad();

  // The button's handler holds the screen weakly, since a strong pointer would let the screen's
  // own button keep it alive. shared_from_this() needs a shared_ptr to own the screen already.
  std::weak_ptr<SwipeViewController> weak =
      std::static_pointer_cast<SwipeViewController>(shared_from_this());
  navigationItem().setLeftBarButtonItem(NVBarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Cancel, "leftBarAction", [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->leftBarAction();
      }));

  auto file = platform::Bundle::main()->pathForResource(prompt.animation, "gif");
  gifView_ = std::make_shared<SvGifView>(view()->center(), file);
  gifView_->setBackgroundColor(ui::Color::clear());
  gifView_->setAutoresizingMask(ui::kFlexibleLeftMargin | ui::kFlexibleRightMargin |
                                ui::kFlexibleBottomMargin);
  view()->addSubview(gifView_);
  gifView_->startGif();
}

void SwipeViewController::leftBarAction() {
  QKPOSManager::sharedQKPOSManager()->cancelSwipeAction();
}

void SwipeViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {}
