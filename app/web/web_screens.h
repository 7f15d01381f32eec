// Registers the web screens opened by class name.
#pragma once

void registerWebScreens();
