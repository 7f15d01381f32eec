// The stand-in payment server: HTTPS on loopback.
//
//   payserver --pki DIR [--port N] [--state FILE] [--rogue]
//
// Prints "listening on PORT" once it accepts connections. SIGTERM or
// SIGINT stops it; held requests are let go first.
#include <httplib.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "tools/payserver/model.h"
#include "tools/payserver/secrets.h"
#include "tools/payserver/service.h"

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

bool isLoopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address == "::ffff:127.0.0.1";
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

  // Signals are taken by one thread with sigwait; every other thread
  // inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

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
  // One request per connection: an idle keep-alive connection would hold
  // a thread and delay stopping by its time-out.
  server.set_keep_alive_max_count(1);
  // The server asks for its task queue once it is running: the moment to
  // say so (its stop() has no effect before).
  int port = 0;
  std::mutex runningMutex;
  std::condition_variable runningChanged;
  bool running = false;
  auto markRunning = [&] {
    {
      std::lock_guard lock(runningMutex);
      running = true;
    }
    runningChanged.notify_all();
  };
  server.new_task_queue = [&] {
    markRunning();
    std::cout << "listening on " << port << std::endl;
    // Room for held requests beside the ones being answered.
    return new httplib::ThreadPool(32);
  };

  server.Post("/unifiedAction.do", [&](const httplib::Request& req, httplib::Response& res) {
    std::string xml;
    bool has = req.has_param("requestXml");
    if (has) xml = req.get_param_value("requestXml");
    payserver::HttpReply reply = service.handle(has ? &xml : nullptr);
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
  });
  server.Post("/__control", [&](const httplib::Request& req, httplib::Response& res) {
    if (!isLoopback(req.remote_addr)) {
      res.status = 403;
      res.set_content("{\"ok\":false,\"error\":\"loopback only\"}", "application/json");
      return;
    }
    payserver::HttpReply reply = service.control(req.body);
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
  });

  port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return usage("cannot bind a port on 127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    return usage(("cannot bind port " + std::to_string(port)).c_str());
  }

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    model.shutdown();
    std::unique_lock lock(runningMutex);
    runningChanged.wait(lock, [&] { return running; });
    server.stop();
  });

  bool ok = server.listen_after_bind();
  markRunning();
  // Wakes the stopper when the server ended by itself (no effect otherwise).
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return ok ? 0 : 1;
}
