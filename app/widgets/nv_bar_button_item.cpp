/*
 * Makes the application's tinted bar button items out of the platform's own factories. Each
 * factory here lets its platform namesake build a plain item and passes that to adopt, which
 * copies it into an NVBarButtonItem and tints the copy. A new factory should end in adopt as well,
 * or its item would lack both the class and the tint.
 */
#include "app/widgets/nv_bar_button_item.h"

#include "platform/ui/color.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

void NVBarButtonItem::initTintColor() {
  // The version is read on each call, and 7.0 itself already counts as modern.
  bool modern = ui::Device::current().systemVersionNumber() >= 7.0;
  setTintColor(modern ? ui::Color::whiteColor() : ui::Color::clear());
}

std::shared_ptr<NVBarButtonItem> NVBarButtonItem::adopt(
    const std::shared_ptr<ui::BarButtonItem>& made) {
  // Without a platform item there is nothing to copy, so null is passed on to the caller.
  if (!made) return nullptr;
  // The assignment below fills only the base part of the new object, which remains an
  // NVBarButtonItem; the platform's item is a separate object and is dropped afterwards.
  auto item = std::make_shared<NVBarButtonItem>();
  // Everything the platform initialiser set (system item included) carries over.
  static_cast<ui::BarButtonItem&>(*item) = *made;
  // Must follow the copy, which would otherwise overwrite the tint with that of the platform's
  // item.
  item->initTintColor();
  return item;
}

std::shared_ptr<NVBarButtonItem> NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem item,
                                                                 std::string action,
                                                                 Handler handler) {
  return adopt(ui::BarButtonItem::withSystemItem(item, std::move(action), std::move(handler)));
}

std::shared_ptr<NVBarButtonItem> NVBarButtonItem::withImage(std::shared_ptr<const ui::Image> image,
                                                            ui::BarButtonItemStyle style,
                                                            std::string action, Handler handler) {
  return adopt(ui::BarButtonItem::withImage(std::move(image), style, std::move(action),
                                            std::move(handler)));
}

std::shared_ptr<NVBarButtonItem> NVBarButtonItem::withImage(
    std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> landscapeImagePhone,
    ui::BarButtonItemStyle style, std::string action, Handler handler) {
  // The second image argument selects this overload; without it the call goes to the one above.
  return adopt(ui::BarButtonItem::withImage(std::move(image), std::move(landscapeImagePhone), style,
                                            std::move(action), std::move(handler)));
}

std::shared_ptr<NVBarButtonItem> NVBarButtonItem::withTitle(std::string title,
                                                            ui::BarButtonItemStyle style,
                                                            std::string action, Handler handler) {
  return adopt(ui::BarButtonItem::withTitle(std::move(title), style, std::move(action),
                                            std::move(handler)));
}

std::shared_ptr<NVBarButtonItem> NVBarButtonItem::withCustomView(std::shared_ptr<ui::View> view) {
  return adopt(ui::BarButtonItem::withCustomView(std::move(view)));
}
