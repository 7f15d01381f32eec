/*
 * Runs an httplib server on its own thread, while the test's thread scripts the replies and reads
 * back what arrived. Requests are handled on pool threads, so the replies, the record and both
 * flags are guarded by one mutex. One condition variable serves two waits: the constructor's for
 * the server to run, and a held request's for the shutdown. The port is bound before the thread
 * starts, so url() is usable once the constructor returns.
 */
#include "tests/server/scripted_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

struct ScriptedHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, Reply> replies;
  std::vector<Seen> seen;
  bool running = false;
  bool stopping = false;

  void handle(const httplib::Request& req, httplib::Response& res) {
    Seen s;
    s.method = req.method;
    s.path = req.path;
    s.body = req.body;
    for (const auto& [k, v] : req.params) s.params.emplace(k, v);
    for (const auto& [k, v] : req.headers) s.headers.emplace(k, v);
    std::unique_lock lock(mutex);
    // Recorded before the lookup, so unscripted and held requests show up in seen() as well.
    seen.push_back(std::move(s));
    auto found = replies.find(req.path);
    if (found == replies.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    Reply reply = found->second;
    if (reply.hang) {
      // Waiting releases the mutex, so other requests, answer() and seen() go on meanwhile. Each
      // held request keeps one of the eight pool threads.
      changed.wait(lock, [this] { return stopping; });
      res.status = 503;
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.contentType);
  }
};

ScriptedHttpServer::ScriptedHttpServer() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  auto& svr = impl->server;
  // One request per connection: no idle keep-alive connection delays stop().
  svr.set_keep_alive_max_count(1);
  // httplib calls this when its listening loop starts, which makes it the signal the constructor
  // waits for. The server takes ownership of the pool.
  svr.new_task_queue = [impl] {
    {
      std::lock_guard lock(impl->mutex);
      impl->running = true;
    }
    impl->changed.notify_all();
    return new httplib::ThreadPool(8);
  };
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  port_ = svr.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted server: cannot bind");
  impl->thread = std::thread([impl] {
    impl->server.listen_after_bind();
    // Reached once listening has ended. If it ended before a pool was made, this still wakes the
    // constructor.
    std::lock_guard lock(impl->mutex);
    impl->running = true;
    impl->changed.notify_all();
  });
  std::unique_lock lock(impl->mutex);
  impl->changed.wait(lock, [impl] { return impl->running; });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    // Set before stop() and join(): a held handler leaves its wait on this flag, and the join
    // would otherwise never finish.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Replaces an earlier reply for the same path.
void ScriptedHttpServer::answer(const std::string& path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[path] = std::move(reply);
}

std::string ScriptedHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy, as pool threads may still be adding to the record.
std::vector<ScriptedHttpServer::Seen> ScriptedHttpServer::seen() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::string ScriptedHttpServer::Seen::header(const std::string& name) const {
  // Header names are kept in a map that ignores letter case.
  auto found = headers.find(name);
  if (found != headers.end()) return found->second;
  // Reached when the exact spelling is absent; the first name equal but for letter case wins.
  for (const auto& [k, v] : headers) {
    if (k.size() == name.size() &&
        std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return v;
  }
  return {};
}
