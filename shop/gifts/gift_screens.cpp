/*
 * Makes the gift screens and the custom views of their layouts known to the UI registry, so that
 * they can be created from a name. It has to run before such a name is looked up.
 */
#include "shop/gifts/gift_screens.h"

#include <mutex>

#include "app/widgets/custom_text_field.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "shop/gifts/gift_list_vc.h"
#include "shop/gifts/gift_main_vc.h"
#include "shop/gifts/gift_search_vc.h"
#include "shop/gifts/gift_sending_vc.h"
#include "shop/gifts/labelled_button.h"
#include "shop/gifts/receive_detail_gift_vc.h"
#include "shop/gifts/received_gift_cell.h"
#include "shop/gifts/sent_gift_cell.h"
#include "shop/gifts/sent_gift_detail_vc.h"

void registerGiftScreens() {
  // Guards the view kinds: their registration runs once, even with calls from several threads. The
  // screens below stand outside the guard and are registered again on each call.
  static std::once_flag once;
  std::call_once(once, [] {
    registerInputFieldViewKinds();
    // A layout node may name its own reuse identifier; without one the cell's default applies.
    ui::registerViewKind("SentGiftCell", [](const platform::Value& node) {
      return std::make_shared<SentGiftCell>(platform::stringOf(node, "reuseIdentifier", SentGiftCell::kReuseIdentifier));
    });
    ui::registerViewKind("ReceivedGiftCell", [](const platform::Value& node) {
      return std::make_shared<ReceivedGiftCell>(
          platform::stringOf(node, "reuseIdentifier", ReceivedGiftCell::kReuseIdentifier));
    });
    ui::registerViewKind("ReceivedGiftItem", [](const platform::Value&) { return std::make_shared<LabelledButton>(); });
  });
  ui::registerScreen<GiftMainVC>("GiftMainVC");
  ui::registerScreen<GiftSendingVC>("GiftSendingVC");
  ui::registerScreen<GiftSearchVC>("GiftSearchVC");
  ui::registerScreen<GiftListVC>("GiftListVC");
  ui::registerScreen<ReceiveDetailGiftVC>("ReceiveDetailGiftVC");
  ui::registerScreen<SentGiftDetailVC>("SentGiftDetailVC");
}
