/*
 * Shows the shared items as text above a copy and a cancel button. Both buttons lead to end(),
 * which closes the sheet and reports the outcome to the handler at most once. Whether sheets are
 * available is one flag for the whole process, kept apart from the individual sheets.
 */
#include "platform/device/share_sheet.h"

#include <mutex>

#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/pasteboard.h"

namespace device {

namespace {

struct ShareSheetAvailability {
  std::mutex mutex;
  bool available = true;
};

std::shared_ptr<ShareSheetAvailability> shareSheetAvailability() {
  static platform::Singleton<ShareSheetAvailability> s;
  return s.get([] { return std::make_shared<ShareSheetAvailability>(); });
}

}  // namespace

ActivityViewController::ActivityViewController(std::vector<std::string> activityItems)
    : items_(std::move(activityItems)) {}

bool ActivityViewController::isAvailable() {
  auto a = shareSheetAvailability();
  std::lock_guard lock(a->mutex);
  return a->available;
}

void ActivityViewController::setAvailable(bool available) {
  auto a = shareSheetAvailability();
  std::lock_guard lock(a->mutex);
  a->available = available;
}

void ActivityViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto items = std::make_shared<ui::Label>(ui::Rect{15, 300, 290, 120});
  items->setNumberOfLines(0);
  items->setText(platform::text::join(items_, "\n"));
  view()->addSubview(items);
  // The button actions hold the controller weakly, so they don't extend its life, and a press
  // after it is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto copy = std::make_shared<ui::Button>(ui::Rect{15, 430, 290, 44});
  copy->setTitle("拷贝");
  copy->addTarget(nullptr, "copy", ui::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<ActivityViewController>(weak.lock()))
      self->perform(kActivityTypeCopyToPasteboard);
  });
  auto cancel = std::make_shared<ui::Button>(ui::Rect{15, 500, 290, 44});
  cancel->setTitle("取消");
  cancel->addTarget(nullptr, "cancel", ui::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<ActivityViewController>(weak.lock())) self->cancel();
  });
  view()->addSubview(copy);
  view()->addSubview(cancel);
}

void ActivityViewController::perform(const std::string& activityType) {
  // Checked here as well as in end(), because a late press would otherwise still overwrite the
  // pasteboard.
  if (finished_) return;
  if (activityType == kActivityTypeCopyToPasteboard)
    ui::Pasteboard::generalPasteboard()->setString(platform::text::join(items_, "\n"));
  end(activityType, true);
}

// A cancelled sheet reports an empty activity type and false.
void ActivityViewController::cancel() { end({}, false); }

void ActivityViewController::end(const std::string& activityType, bool completed) {
  if (finished_) return;
  // Set before the handler can run, so a handler that calls back into the sheet finds it finished.
  finished_ = true;
  auto handler = std::move(handler_);
  handler_ = nullptr;
  // A sheet nobody presented has nothing to dismiss, so its handler runs directly.
  if (!presentingViewController()) {
    if (handler) handler(activityType, completed);
    return;
  }
  // Captured by value, since activityType is a reference that may not outlive this call.
  dismissViewController(true, [handler, activityType, completed] {
    if (handler) handler(activityType, completed);
  });
}

}  // namespace device
