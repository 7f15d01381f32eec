// The web pages of the news platform that the application opens in its
// web screens: the points lessons (with a link that asks the lessons
// screen to go home through the page bridge, "nvurl://?json=…", and links
// to the lessons themselves) and the feedback form with its thanks.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "tools/stand_in/http_reply.h"

namespace newsserver {

using standin::HttpReply;

inline constexpr const char* kLessonsPath = "/newsManagePlatform/jifenLesson";
inline constexpr const char* kFeedbackPath = "/newsManagePlatform/addFeedbackInit";
inline constexpr const char* kFeedbackSentPath = "/newsManagePlatform/addFeedback";

// The page of the path (with the request's parameters); nothing for a path
// that is none of these pages.
std::optional<HttpReply> newsPage(const std::string& path,
                                  const std::multimap<std::string, std::string>& params);

}  // namespace newsserver
