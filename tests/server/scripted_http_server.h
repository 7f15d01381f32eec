// A plain-HTTP server on 127.0.0.1 for the connection's tests: each path
// answers what the test scripted (status, the body's bytes as given, the
// content type, more headers), or holds the request until the server
// stops. Every request is recorded. Unscripted paths answer 404.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ScriptedHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    bool hang = false;  // never answers while the server runs
  };
  struct Seen {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> params;  // query and form fields, decoded
    std::multimap<std::string, std::string> headers;
    std::string header(const std::string& name) const;
  };

  ScriptedHttpServer();
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  void answer(const std::string& path, Reply reply);
  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(const std::string& path) const;
  std::vector<Seen> seen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};
