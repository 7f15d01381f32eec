// The screens of the paid services: the top-ups (mobile, Alipay, game,
// Q-coin, points) and the reader fee, the credit-card lists, entry and
// repayment and the credit-card helper with its bank text messages, the
// transfers, the e-vouchers and shopping cards, and the partner pages.
#pragma once

// Registers them under their class names (menus open them by name) and the
// view kinds of their interface files ("JXCardCell", "CreditCardCell",
// "JXSelectView").
void registerServiceScreens();
