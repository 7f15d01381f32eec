// The session's text under a key, or the empty text when signed out or
// absent: what the real-name screens show.
#pragma once

#include <string>

#include "server/models/model_user_info.h"

inline std::string realNameSessionText(const char* key) {
  return ModelUserInfo::valueOfUserInfoDicForKey(key).value_or("");
}
