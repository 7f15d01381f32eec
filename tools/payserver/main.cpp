// The stand-in payment server: HTTPS on loopback.
//
//   payserver --pki DIR [--port N] [--state FILE] [--rogue]
//
// Prints "listening on PORT" once it accepts connections. SIGTERM or
// SIGINT stops it; held requests are let go first.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/payserver/model.h"
#include "tools/payserver/secrets.h"
#include "tools/payserver/service.h"
#include "tools/stand_in/serve.h"

namespace {

struct Options {
  std::string pki;
  int port = 0;
  std::string stateFile;
  bool rogue = false;
};

int usage(const char* message) {
  std::fprintf(stderr,
               "payserver: %s\nusage: payserver --pki DIR [--port N] [--state FILE] [--rogue]\n",
               message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--pki") {
      const char* v = value();
      if (!v) return usage("--pki needs a directory");
      options.pki = v;
    } else if (arg == "--port") {
      const char* v = value();
      if (!v) return usage("--port needs a number");
      options.port = std::atoi(v);
    } else if (arg == "--state") {
      const char* v = value();
      if (!v) return usage("--state needs a file");
      options.stateFile = v;
    } else if (arg == "--rogue") {
      options.rogue = true;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (options.pki.empty()) return usage("--pki is required");

  standin::blockStopSignals();

  auto passwordKey = payserver::PrivateKey::load(options.pki + "/password.key");
  auto pinKey = payserver::PrivateKey::load(options.pki + "/pin.key");
  if (!passwordKey || !pinKey)
    return usage("cannot read password.key and pin.key in the PKI directory");
  std::string cert = options.pki + (options.rogue ? "/rogue.pem" : "/server.pem");
  std::string key = options.pki + (options.rogue ? "/rogue.key" : "/server.key");

  payserver::Model model(options.stateFile);
  payserver::PayService service(model, std::move(passwordKey), std::move(pinKey));

  httplib::SSLServer server(cert.c_str(), key.c_str());
  if (!server.is_valid()) return usage("cannot use the server certificate and key");

  server.Post("/unifiedAction.do", [&](const httplib::Request& req, httplib::Response& res) {
    std::string xml;
    bool has = req.has_param("requestXml");
    if (has) xml = req.get_param_value("requestXml");
    payserver::HttpReply reply = service.handle(has ? &xml : nullptr);
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
  });
  standin::addControlRoute(server, [&](const std::string& body) {
    payserver::HttpReply reply = service.control(body);
    return standin::Reply{reply.status, reply.body, reply.contentType};
  });

  // Room for held requests beside the ones being answered.
  std::string error;
  int status = standin::serve(server, options.port, 32, [&] { model.shutdown(); }, &error);
  if (!error.empty()) return usage(error.c_str());
  return status;
}
