// Registers the account screens in the screen class registry and the
// account's view kinds for interface files.
#pragma once

void registerAccountScreens();
