/*
 * Runs a real HTTP or HTTPS server on the loopback address, with one thread that accepts and a
 * pool that runs the handlers. Handlers and tests share the state in Impl under one mutex, and one
 * condition variable announces its changes. A held request notes its arrival and blocks until its
 * id is released or the server stops, which lets a test count and order transfers.
 */
#include "tests/platform/net/loopback_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace nettest {

struct LoopbackServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;

  mutable std::mutex mutex;
  // Serves waits for different things (running, held, released, stopping), so changes are
  // announced with notify_all and a waiter checks its own condition.
  mutable std::condition_variable changed;
  std::vector<SeenRequest> seen;
  std::vector<std::string> arrivals;
  // Ids are never removed, so a release that comes before its request lets that request straight
  // through.
  std::set<std::string> released;
  int held = 0;
  int maxHeld = 0;
  bool stopping = false;
  bool running = false;  // the server accepts (its stop() only works from then on)

  // Takes the mutex itself, so handlers call it before they lock. A field or header sent twice
  // keeps the later value.
  void record(const httplib::Request& req) {
    SeenRequest s;
    s.method = req.method;
    s.path = req.path;
    s.contentType = req.get_header_value("Content-Type");
    s.body = req.body;
    for (const auto& [k, v] : req.params) s.form[k] = v;
    for (const auto& [k, v] : req.headers) s.headers[k] = v;
    std::lock_guard lock(mutex);
    seen.push_back(std::move(s));
  }
};

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}

LoopbackServer::LoopbackServer(Options options)
    : impl_(std::make_unique<Impl>()), tls_(options.tls) {
  if (options.tls) {
    impl_->server =
        std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  auto& svr = *impl_->server;
  // The handlers and the thread keep this plain pointer; it stays valid because the destructor
  // joins the thread before Impl is freed.
  Impl* impl = impl_.get();
  // One request per connection: no idle keep-alive connection delays stop().
  svr.set_keep_alive_max_count(1);
  // The server asks for its task queue once it counts as running.
  svr.new_task_queue = [impl] {
    {
      std::lock_guard lock(impl->mutex);
      impl->running = true;
    }
    impl->changed.notify_all();
    // The server takes ownership of the pool. A blocked handler occupies a thread, so 16 leaves
    // room to notice a client that sends more than four at once.
    return new httplib::ThreadPool(16);
  };

  svr.Post("/echo", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(req);
    std::string out;
    for (const auto& [k, v] : req.params) out += k + "=" + v + "\n";
    res.set_header("X-Reply", "yes");
    res.set_content(out, "text/plain; charset=UTF-8");
  });
  svr.Get(R"(/status/(\d+))", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(req);
    res.status = std::stoi(req.matches[1]);
    res.set_content("status " + std::string(req.matches[1]), "text/plain");
  });
  svr.Get("/hang", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(req);
    std::unique_lock lock(impl->mutex);
    // Waiting gives up the mutex, so other handlers go on; only the destructor ends this wait.
    impl->changed.wait(lock, [impl] { return impl->stopping; });
    res.status = 503;
  });
  svr.Get(R"(/held/(\w+))", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(req);
    std::string id = req.matches[1];
    std::unique_lock lock(impl->mutex);
    impl->arrivals.push_back(id);
    ++impl->held;
    impl->maxHeld = std::max(impl->maxHeld, impl->held);
    impl->changed.notify_all();
    impl->changed.wait(lock, [&] { return impl->stopping || impl->released.count(id) > 0; });
    // Counted down before the answer is sent, so a client that has its answer is no longer among
    // the held.
    --impl->held;
    impl->changed.notify_all();
    res.set_content(id, "text/plain");
  });

  // Bound before the thread starts, so the port is known and url() works once the constructor
  // returns.
  port_ = svr.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
  impl_->thread = std::thread([impl] {
    impl->server->listen_after_bind();
    // Reached when listening has ended. Should it end before the pool was asked for, this still
    // wakes the constructor.
    std::lock_guard lock(impl->mutex);
    impl->running = true;
    impl->changed.notify_all();
  });
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait(lock, [impl] { return impl->running; });
}

// The flag is set and announced first: handlers blocked in /hang or /held would otherwise keep the
// pool, and with it the join, from ending.
LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SeenRequest> LoopbackServer::seen() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::vector<std::string> LoopbackServer::heldArrivals() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->arrivals;
}

int LoopbackServer::maxHeld() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->maxHeld;
}

// Waits for exactly this count and returns false after ten seconds of real time, whatever the
// test's clock says.
bool LoopbackServer::waitUntilHeld(int count) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return impl_->held == count; });
}

void LoopbackServer::release(const std::string& id) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->released.insert(id);
  }
  impl_->changed.notify_all();
}

int LoopbackServer::closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads which one it was.
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Stays bound and never listens for the rest of the run, so the port
  // cannot be taken by anyone else: connections to it are refused.
  return ntohs(addr.sin_port);
}

}  // namespace nettest
