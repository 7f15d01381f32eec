// The reader vendor's test consoles, opened by class name (nothing in the
// application opens them; the app host does).
#pragma once

// Registers every console in the screen registry under its class name.
void registerTestConsoles();
