// Everything of the application shell that is found by name: the screens
// menus and other layers open by class name, and the view kinds interface
// files use.
#pragma once

// The shell's screens: base, launcher, web pages, web apps, scanning,
// agreements and information.
void registerAppScreens();
// The view kinds of the shell's widgets (labels, cells, input fields, the
// code button, the pull table). Interface files of every screen may use them.
void registerAppViewKinds();
