// WebAppContext: the web app's place in the application. `userCache`
// answers as UserInfoClass's getInfo, `login` shows the sign-in panel,
// `quite` leaves the web app (the visible stack returns to its root), `go`
// does nothing.
#pragma once

#include "app/web/container_plugin.h"

class WebAppContext : public ContainerPlugin {
 public:
  WebAppContext();
  void userCache(const web::InvokedUrlCommand& command);
  void login(const web::InvokedUrlCommand& command);
  void quite(const web::InvokedUrlCommand& command);
  void go(const web::InvokedUrlCommand& command);
};
