// A stand-in server's answer to one request or control command, as its
// service makes it (the payment server's service.h, the news platform's
// news_service.h) apart from HTTP itself: the status, the body and the
// content type, which every answer names.
#pragma once

#include <string>

namespace standin {

struct HttpReply {
  int status = 200;
  std::string body;
  std::string contentType;
};

}  // namespace standin
