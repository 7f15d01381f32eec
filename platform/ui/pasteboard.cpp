/*
 * Reaches the general pasteboard through a function-local static holder, passing it the lambda
 * that makes one.
 */
#include "platform/ui/pasteboard.h"

#include "platform/foundation/singleton.h"

namespace ui {

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
  static platform::Singleton<Pasteboard> shared;
  return shared.get([] { return std::make_shared<Pasteboard>(); });
}

}  // namespace ui
