// The screens of the payments without a card reader: the card-not-present
// page and form, the Alipay entry, QR and payer-code screens and the Alipay
// order screens.
#pragma once

// Registers them by class name (the checkout opens the Alipay entry so).
void registerRemotePayScreens();
