// The screens that fill an order for the checkout or serve around card
// payments: payments to a mobile number, the transfer, the large-amount
// and instant collections, the order payment, the user's readers, the bank
// card balance and the sales slip.
#pragma once

// Registers them under their class names (menus open them by name) and
// the view kinds of their interface files.
void registerOrderEntryScreens();
