/*
 * Builds a menu of three buttons and pushes the screen behind the one touched. The tag ties the
 * two halves together: initButtons gives each row its position, icon, caption and handler by tag,
 * and gotoNext picks the next screen by the same tag. A change to the order of the rows therefore
 * has to be made in both.
 */
#include "shop/gifts/gift_main_vc.h"

#include <string>

#include "app/screens/ui_view_controller_varda.h"
#include "platform/foundation/format.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/gifts/gift_search_vc.h"
#include "shop/gifts/gift_sending_vc.h"
#include "shop/gifts/labelled_button.h"

namespace {

// Indexed by the row's tag, so the order follows the cases of gotoNext.
constexpr const char* kGiftMainRows[] = {"免费送礼包", "我送的礼包", "收到的礼包"};
constexpr double kGiftMainRowWidth = 310;
constexpr double kGiftMainRowHeight = 50;

}  // namespace

GiftMainVC::GiftMainVC() = default;

void GiftMainVC::viewDidLoad() {
  setTitle("礼包");
  OrinViewController::viewDidLoad();
  initHelp(std::string("RedEnvelope"));
  initBackTitle(*this, "back");
  initButtons();
}

void GiftMainVC::initButtons() {
  // Centres the rows: a view 320 wide gives (320 - 310) / 2 = 5 on the left.
  const double left = (view()->frame().width() - kGiftMainRowWidth) / 2;
  // The view holds the rows and the rows hold their handlers, so a strong pointer here would keep
  // the screen alive through its own buttons.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  for (int tag = 0; tag < 3; ++tag) {
    // Row 1 stands lower than the pitch of the others.
    const double top = tag == 1 ? 20 + 70 : 20 + 59 * tag;
    auto row = std::make_shared<LabelledButton>(ui::Rect{left, top, kGiftMainRowWidth, kGiftMainRowHeight});
    row->setTag(tag);
    row->setBackgroundImage(ui::Image::named("buttonBackImage.png"));
    row->addTarget(this, "gotoNext:", ui::kTouchUpInside, [weak](ui::Control& sender) {
      if (auto self = std::static_pointer_cast<GiftMainVC>(weak.lock())) self->gotoNext(sender);
    });

    const ui::Rect iconFrame = tag == 1 ? ui::Rect{20, 11.5, 25, 29} : ui::Rect{20, 11.5, 21, 27};
    auto icon = std::make_shared<ui::ImageView>(iconFrame);
    icon->setImage(ui::Image::named(platform::format("leftImage%d.png", tag)));
    row->addSubview(icon);

    auto label = std::make_shared<ui::Label>(ui::Rect{57, 6.5, 190, 37});
    label->setText(kGiftMainRows[tag]);
    label->setBackgroundColor(ui::Color::clear());
    row->addSubview(label);

    auto arrow = std::make_shared<ui::ImageView>(ui::Rect{270, 17.5, 8, 15});
    arrow->setImage(ui::Image::named("rightImage.png"));
    row->addSubview(arrow);

    view()->addSubview(row);
  }
}

void GiftMainVC::gotoNext(ui::Control& row) {
  std::shared_ptr<ui::ViewController> next;
  switch (row.tag()) {
    case 0:
      giftSendingVC = std::make_shared<GiftSendingVC>();
      next = giftSendingVC;
      break;
    case 1:
    case 2:
      giftSearchVC = std::make_shared<GiftSearchVC>();
      // Set before the push, because the search screen reads it for its title when its view loads.
      giftSearchVC->giftType = row.tag() == 1 ? GiftSearchVC::kSentPacks : GiftSearchVC::kReceivedPacks;
      next = giftSearchVC;
      break;
    // A tag outside 0 to 2 opens nothing.
    default:
      return;
  }
  if (auto nav = navigationController()) nav->pushViewController(next, true);
}
