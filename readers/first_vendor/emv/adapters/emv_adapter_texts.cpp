/*
 * Picks an alert title from the battery status, then creates and shows the alert on the main
 * thread.
 */
#include "readers/first_vendor/emv/adapters/emv_adapter_texts.h"

#include <memory>

#include "platform/ui/alert.h"
#include "readers/facade/main_thread.h"

namespace emv_adapter_texts {

void showBatteryAlert(int batteryStatus) {
  const std::string title = batteryStatus == 0   ? "电量低"
                            : batteryStatus == 1 ? "电量极低"
                                                 : "batteryStatus==" + std::to_string(batteryStatus);
  // The title is captured by copy, so the closure stays valid if it runs after this function has
  // returned.
  readers::runOnMain([title] {
    auto alert = std::make_shared<ui::AlertView>(title, "为了不影响您的正常使用，请将设备充电后使用",
                                                 std::weak_ptr<ui::AlertViewDelegate>{}, "确定");
    alert->show();
  });
}

}  // namespace emv_adapter_texts
