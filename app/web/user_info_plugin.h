// UserInfoClass: `getInfo` answers the page with the signed-in user's
// session dictionary; without a signed-in user the page gets no result.
#pragma once

#include "app/web/container_plugin.h"

class UserInfoClass : public ContainerPlugin {
 public:
  UserInfoClass();
  void getInfo(const web::InvokedUrlCommand& command);
};

// The session dictionary as a success result to the command, when the
// stored session holds a user (ModelUserInfo::oldUserInfo); else nothing.
void sendUserInfo(web::Plugin& plugin, const web::InvokedUrlCommand& command);
