// The system share sheet: presented modally with the items to share (texts
// and addresses); the person picks an activity (copy, mail, a message ...)
// or cancels, the sheet goes away by itself and its completion handler
// hears what was done. Older systems have no share sheet.
//
// The test face is the person and the system: whether the sheet exists,
// and the ends perform() and cancel(). A person at the app host taps
// "拷贝" (the text goes to the pasteboard) or "取消". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace device {

// The activity of the sheet's "拷贝" button.
inline constexpr const char* kActivityTypeCopyToPasteboard =
    "com.apple.UIKit.activity.CopyToPasteboard";

class ActivityViewController : public ui::ViewController {
 public:
  // The activity chosen (empty when cancelled) and whether it was done.
  using CompletionHandler = std::function<void(const std::string& activityType, bool completed)>;

  explicit ActivityViewController(std::vector<std::string> activityItems);

  std::string className() const override { return "UIActivityViewController"; }

  // Whether the system has the share sheet (yes unless a test says not);
  // without it no sheet may be made.
  static bool isAvailable();

  const std::vector<std::string>& activityItems() const { return items_; }
  // Runs once, after the sheet went away.
  void setCompletionHandler(CompletionHandler handler) { handler_ = std::move(handler); }

  void viewDidLoad() override;

  // ---- Test face ----
  static void setAvailable(bool available);
  // The person picks the activity and it is done: the copy activity puts
  // the items, one a line, on the general pasteboard. The sheet dismisses
  // itself, then the handler hears (activityType, true).
  void perform(const std::string& activityType);
  // The person cancels: the sheet dismisses itself, then the handler hears
  // ("", false).
  void cancel();
  bool isFinished() const { return finished_; }

 private:
  void end(const std::string& activityType, bool completed);

  std::vector<std::string> items_;
  CompletionHandler handler_;
  bool finished_ = false;
};

}  // namespace device
