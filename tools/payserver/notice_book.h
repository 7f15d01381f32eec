// The public notices and the users' personal messages. Safe to call from
// the request threads at once.
#pragma once

#include <string>
#include <vector>

#include "tools/payserver/user_book.h"

namespace payserver {

// One item of "GetPublicNotice": a public notice for everyone or a
// personal message for one user. Codes are eight digits; a later item has
// a higher code.
struct Notice {
  std::string noticeCode;
  std::string type;  // "1" public notice, "2" personal message
  std::string noticeTitle;
  std::string noticeContent;
  std::string effectTime;  // yyyyMMddHHmmss
};

class NoticeBook {
 public:
  // The published notices with codes above `after`, newest first.
  std::vector<Notice> noticesAfter(const std::string& after) const;
  // The user's personal messages with codes above `after`, newest first.
  std::vector<Notice> messagesAfter(const User& user, const std::string& after) const;
};

}  // namespace payserver
