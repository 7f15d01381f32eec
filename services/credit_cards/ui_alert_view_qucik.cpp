/*
 * Builds an alert with one button and an empty delegate and shows it at once, so the caller learns
 * nothing of its dismissal.
 */
#include "services/credit_cards/ui_alert_view_qucik.h"

#include <memory>

#include "platform/ui/alert.h"

namespace UIAlertViewQucik {

void quickAlertWithTitle(const std::string& title, const std::string& messageTitle,
                         const std::string& dismissTitle) {
  std::make_shared<ui::AlertView>(title, messageTitle, std::weak_ptr<ui::AlertViewDelegate>(), dismissTitle)->show();
}

}  // namespace UIAlertViewQucik
