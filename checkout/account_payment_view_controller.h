// The transfer "手机号付款": the user pays another user, known by mobile
// number, from the account balance. The payee number check is that of the
// face-to-face payment, behind the server's switch of the name lookup.
#pragma once

#include <optional>
#include <string>

#include "checkout/payee_number_view_controller.h"

class AccountPaymentViewController : public PayeeNumberViewController {
 public:
  static constexpr const char* kMerchantId = "0002000002";
  static constexpr const char* kMerchantName = "手机号付款";

  AccountPaymentViewController();

  void viewDidLoad() override;

 protected:
  // The server may have switched the name lookup off (its alert says so).
  bool lookupAllowed() override;
  void fillOrder() override;
};
