#include "tools/stand_in/serve.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace standin {

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

constexpr int kServeBacklog = 1024;

// The library keeps its listening socket to itself; a member pointer taken
// in a derived class reaches it on any server.
struct ListeningSocketOfServer : httplib::Server {
  static int of(httplib::Server& server) {
    auto member = &ListeningSocketOfServer::svr_sock_;
    return static_cast<int>((server.*member).load());
  }
};

}  // namespace

void blockStopSignals() {
  // Signals are taken by one thread with sigwait; every other thread
  // inherits the blocked mask.
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool isLoopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address == "::ffff:127.0.0.1";
}

void addControlRoute(httplib::Server& server, std::function<Reply(const std::string&)> handle) {
  server.Post("/__control", [handle](const httplib::Request& req, httplib::Response& res) {
    if (!isLoopback(req.remote_addr)) {
      res.status = 403;
      res.set_content("{\"ok\":false,\"error\":\"loopback only\"}", "application/json");
      return;
    }
    Reply reply = handle(req.body);
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
  });
}

int serve(httplib::Server& server, int port, int threads, const std::function<void()>& onStop,
          std::string* error) {
  // One request per connection: an idle keep-alive connection would hold
  // a thread and delay stopping by its time-out.
  server.set_keep_alive_max_count(1);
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
  // The server asks for its task queue once it is running: the moment to
  // say so (its stop() has no effect before).
  server.new_task_queue = [&, threads] {
    markRunning();
    std::cout << "listening on " << port << std::endl;
    return new httplib::ThreadPool(static_cast<std::size_t>(threads));
  };

  // Address reuse only: the library's default also sets port reuse, which
  // lets a second process listen on a taken port and share its
  // connections.
  server.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      if (error) *error = "cannot bind a port on 127.0.0.1";
      return 2;
    }
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    if (error) *error = "port " + std::to_string(port) + " on 127.0.0.1 is already in use or not allowed";
    return 2;
  }
  // The library listens with a backlog of 5; under load that costs clients
  // their connect retries. Listening again sets the larger one.
  ::listen(ListeningSocketOfServer::of(server), kServeBacklog);

  std::thread stopper([&] {
    sigset_t set = stopSignals();
    int signal = 0;
    sigwait(&set, &signal);
    if (onStop) onStop();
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

}  // namespace standin
