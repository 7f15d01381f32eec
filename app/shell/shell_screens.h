// Registers the shell's screens that are opened by class name: the
// utilities launcher and the placeholder of services not built yet.
#pragma once

void registerShellScreens();
