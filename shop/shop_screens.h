// The screens of the micro-shop: the seller's shop and goods entry, the
// shop search with its cart and order confirmation, and the goods orders.
#pragma once

// Registers them under their class names (the account tab and the menus
// open them by name) and the view kinds of their interface files
// ("GoodsCell", "GoodsEditCell", "GoodsOrderCell", "GoodsStepper").
void registerShopScreens();
