// Plug-ins of the container whose actions do nothing and answer nothing
// (the page's callbacks are never called).
#pragma once

#include "platform/web/plugin.h"

// Registers its action names in the constructor, so that a page's call to one of them finds an
// action; the other classes here follow the same pattern.
class EventListener : public web::Plugin {
 public:
  EventListener() { registerNoOpActions({"addEventListener", "removeEventListener"}); }
};

class Analysis : public web::Plugin {
 public:
  Analysis() { registerNoOpActions({"event", "jumpPage"}); }
};

class Progress : public web::Plugin {
 public:
  Progress() { registerNoOpActions({"open", "close"}); }
};

class NavigationClass : public web::Plugin {
 public:
  NavigationClass() {
    // None of these names reaches the native bar; the NavigationBar plug-in serves that under
    // action names of its own.
    registerNoOpActions({"setDefaultBackFunction", "setSlaverightTitle", "setRightIcon",
                         "setLeftTitle", "setLeftIcon", "setCenterItemAction", "setRightItemAction",
                         "setLeftItemAction", "setCenterItemTitle", "setRightItemTitle",
                         "pushWindow", "popWindow", "popToRoot"});
  }
};

class MapPlugin : public web::Plugin {
 public:
  MapPlugin() { registerNoOpActions({"location", "route"}); }
};
