// Registers the account screens in the screen class registry.
#pragma once

void registerAccountScreens();
