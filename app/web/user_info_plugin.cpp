/*
 * Sends the result from inside the callback of ModelUserInfo::oldUserInfo, so a page is answered
 * only when that callback runs; sendUserInfo stands outside the class because WebAppContext uses
 * it too.
 */
#include "app/web/user_info_plugin.h"

#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"

void sendUserInfo(web::Plugin& plugin, const web::InvokedUrlCommand& command) {
  ModelUserInfo::oldUserInfo([&plugin, &command](const platform::Value& session) {
    plugin.sendPluginResult(web::PluginResult::ok(session), command.callbackId());
  });
}

UserInfoClass::UserInfoClass() { registerAction("getInfo", &UserInfoClass::getInfo); }

void UserInfoClass::getInfo(const web::InvokedUrlCommand& command) { sendUserInfo(*this, command); }
