// What the stand-in servers share: serving loopback HTTP(S) until SIGTERM
// or SIGINT, announcing the port, and the loopback-only control route.
#pragma once

#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace standin {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// Blocks SIGTERM and SIGINT for every thread made from now on; call it
// first in main, before anything starts a thread.
void blockStopSignals();

bool isLoopback(const std::string& address);

// POST /__control, answered by `handle` with the request body; refused
// (403) for anyone but the loopback.
void addControlRoute(httplib::Server& server, std::function<Reply(const std::string&)> handle);

// Serves on 127.0.0.1:`port` (0: an ephemeral port) with `threads` request
// threads and one request per connection; prints "listening on PORT" once
// it accepts connections. On SIGTERM or SIGINT `onStop` runs (it lets held
// requests go), then the server stops. Answers the exit status; `error`
// names a port that could not be bound.
int serve(httplib::Server& server, int port, int threads, const std::function<void()>& onStop,
          std::string* error);

}  // namespace standin
