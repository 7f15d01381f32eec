// Where the payment server is and how it is trusted: read at start-up from
// the deployment's configuration file, never built into the code.
//
//   { "endpoint": "https://127.0.0.1:5556/unifiedAction.do",
//     "caFile": "/…/pki/ca.pem",
//     "passwordKey": "/…/pki/password.pub.pem",
//     "pinKey": "/…/pki/pin.pub.pem",
//     "newsBaseUrl": "http://127.0.0.1:5557" }
//
// Relative file names are read from the configuration file's directory.
#pragma once

#include <optional>
#include <string>

struct ServerConfiguration {
  std::string endpoint;         // the unified action URL
  std::string caFile;           // empty: the system's certificate authorities
  std::string passwordKeyFile;  // PEM public key of the login password
  std::string pinKeyFile;       // PEM public key of the card PIN
  std::string newsBaseUrl;      // the news platform

  // Nothing, with the reason in `error`, for a missing or malformed file.
  static std::optional<ServerConfiguration> load(const std::string& path, std::string* error = nullptr);

  // Makes the connection use it: the endpoint as PyConn's base URL, the
  // certificate authority of the HTTP client and the two public keys.
  // Answers false, with the reason, when a key file is missing or not a key.
  bool apply(std::string* error = nullptr) const;
};
