// The stand-in news platform: plain HTTP on loopback, answering the agent
// information of the editions it knows.
//
//   newsserver [--port N] [--editions FILE]
//
// FILE is a JSON object from edition name to agent record; without it the
// edition "orinpay" is known. Prints "listening on PORT" once it accepts
// connections. SIGTERM or SIGINT stops it; held requests are let go first.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tools/newsserver/news_service.h"
#include "tools/stand_in/serve.h"

namespace {

int usage(const char* message) {
  std::fprintf(stderr, "newsserver: %s\nusage: newsserver [--port N] [--editions FILE]\n", message);
  return 2;
}

void reply(httplib::Response& res, const newsserver::HttpReply& r) {
  res.status = r.status;
  res.set_content(r.body, r.contentType.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string editionsFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--port") {
      const char* v = value();
      if (!v) return usage("--port needs a number");
      port = std::atoi(v);
    } else if (arg == "--editions") {
      const char* v = value();
      if (!v) return usage("--editions needs a file");
      editionsFile = v;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  platform::Value editions = newsserver::NewsService::defaultEditions();
  if (!editionsFile.empty()) {
    auto text = platform::readFile(editionsFile);
    auto parsed = text ? platform::parseJson(*text) : std::nullopt;
    if (!parsed || !parsed->is_object()) return usage("--editions must name a JSON object file");
    editions = *parsed;
  }

  standin::blockStopSignals();

  newsserver::NewsService service(editions);
  httplib::Server server;
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    std::multimap<std::string, std::string> params(req.params.begin(), req.params.end());
    reply(res, service.handle(req.path, req.target, params));
  });
  standin::addControlRoute(server, [&](const std::string& body) {
    newsserver::HttpReply reply = service.control(body);
    return standin::Reply{reply.status, reply.body, reply.contentType};
  });

  std::string error;
  int status = standin::serve(server, port, 16, [&] { service.shutdown(); }, &error);
  if (!error.empty()) return usage(error.c_str());
  return status;
}
