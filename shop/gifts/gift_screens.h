// The gift-pack screens opened by class name and the view kinds of their
// layouts.
#pragma once

void registerGiftScreens();
