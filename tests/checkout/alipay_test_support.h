// The Alipay payment as a person meets it: the checkout of an order that
// offers Alipay, the entry screen, the pay way picked from its list, and
// the server's record of the order's trade.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/aplipay_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation_controller.h"
#include "tests/checkout/checkout_test_support.h"

namespace alipay_test {

class AlipayTest : public checkout_test::CheckoutTest {
 protected:
  // The checkout of an order of `fen` and "下一步" to the entry screen.
  std::shared_ptr<AplipayViewController> openEntry(std::int64_t fen = 1999) {
    if (!openCheckout({.fen = fen, .payTypes = {{"0000003", "支付宝支付"}}})) return nullptr;
    driver.tapBarItem("下一步");
    auto entry = std::dynamic_pointer_cast<AplipayViewController>(driver.topScreen());
    EXPECT_TRUE(entry) << driver.screen();
    return entry;
  }

  // The pay way picked from the list, as a person spins the picker to it.
  void choosePayWay(AplipayViewController& entry, const std::string& label) {
    driver.tap("@txtFieldPayType");
    ASSERT_TRUE(entry.pickerShadowView) << driver.screen();
    auto picker = entry.pickerShadowView->customPickerView()->dataPickerView();
    for (int row = 0; row < picker->numberOfRowsInComponent(0); ++row) {
      if (picker->titleForRow(row, 0) != label) continue;
      picker->spinTo(row, 0);
      driver.tap("Done");
      return;
    }
    FAIL() << "the picker offers no " << label << "\n" << driver.screen();
  }

  // The server's trade of the order (null when it has none).
  platform::Value trade(const std::string& orderId) {
    platform::Value trades = server.control({{"get", "alipayTrades"}});
    for (const auto& t : trades["trades"]) {
      if (platform::stringOf(t, "orderId") == orderId) return t;
    }
    return nullptr;
  }

  bool shows(const std::string& text) { return driver.screen().find(text) != std::string::npos; }
};

}  // namespace alipay_test
