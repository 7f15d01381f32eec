// Where the news platform's web pages are: the points lessons on port
// 7002 and the feedback form on port 7005 of the news platform's host, or
// both under the configured base of the pages.
#pragma once

#include <string>

namespace news_pages {

inline constexpr const char* kLessonsPath = "/newsManagePlatform/jifenLesson";
inline constexpr const char* kFeedbackPath = "/newsManagePlatform/addFeedbackInit";

// "http://HOST:7002/newsManagePlatform/jifenLesson"; empty when no news
// platform is configured.
std::string lessonsAddress();
// "http://HOST:7005/newsManagePlatform/addFeedbackInit"; empty when no
// news platform is configured.
std::string feedbackAddress();

}  // namespace news_pages
