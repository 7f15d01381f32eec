// Menu items: the dictionary of one service entry of a menu file
// ("AppList", "SegBtnList" ...). Keys, all texts: "title" (row text),
// "heighLight" (icon base name), "class" (screen to open; empty: not
// available yet), "URLType" ("2": open "url" outside the application),
// "url", "application" (web app name), and per screen "type", "viewType",
// "transType".
//
// A screen opened from a menu item may take the whole item, and a web
// screen its start address; the launcher hands them over before the
// screen is shown when the screen derives from these interfaces.
#pragma once

#include <string>

#include "platform/foundation/value_fwd.h"

class MenuItemReceiver {
 public:
  virtual ~MenuItemReceiver() = default;
  virtual void setMenuItem(const platform::Value& item) = 0;
};

class RootUrlReceiver {
 public:
  virtual ~RootUrlReceiver() = default;
  virtual void setRootUrl(const std::string& url) = 0;
};
