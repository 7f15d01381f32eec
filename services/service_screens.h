// The screens of the paid services: the mobile top-up, the credit-card
// lists, entry and repayment, and the transfer to a payee card.
#pragma once

// Registers them under their class names (menus open them by name) and the
// view kinds of their interface files ("JXCardCell", "CreditCardCell",
// "JXSelectView").
void registerServiceScreens();
