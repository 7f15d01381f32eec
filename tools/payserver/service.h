// What the server does with one posted request and one control command,
// apart from HTTP itself.
#pragma once

#include <memory>
#include <string>

#include "tools/payserver/model.h"
#include "tools/payserver/secrets.h"

namespace payserver {

struct HttpReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/xml; charset=UTF-8";
};

class PayService {
 public:
  PayService(Model& model, std::unique_ptr<PrivateKey> passwordKey,
             std::unique_ptr<PrivateKey> pinKey);
  ~PayService();

  // One POST of the unified action endpoint: `requestXml` is the form
  // field, nullptr when the form lacks it.
  HttpReply handle(const std::string* requestXml);

  // One control command (JSON text); answers JSON text.
  HttpReply control(const std::string& commandText);

 private:
  Model& model_;
  std::unique_ptr<PrivateKey> passwordKey_;
  std::unique_ptr<PrivateKey> pinKey_;
};

}  // namespace payserver
