/*
 * Carries a page's request to the server and the outcome back to the page. safeAjax records an
 * entry in requestPoll_ on a background worker, then starts the request with an AjaxTarget that
 * knows the entry's number; the target's callbacks lead to requestFinished or requestFailed.
 * Whoever answers the page, be it an answer, a failure or the sweep, first takes the entry out
 * under mutex_, so an entry is answered at most once.
 */
#include "app/web/connection_plugin.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/foundation/value.h"
#include "server/py_conn.h"

namespace {

// The target of one request. The plug-in registers the request's entry
// before the request starts, so that however soon the answer comes, the
// entry is there for it.
class AjaxTarget : public PyConnRequestTarget {
 public:
  AjaxTarget(std::weak_ptr<ConnectionPlugin> plugin, std::uint64_t entry)
      : plugin_(std::move(plugin)), entry_(entry) {}

  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    if (auto plugin = plugin_.lock()) plugin->requestFinished(entry_, request);
  }
  void requestFailed(const std::shared_ptr<net::Request>&) override {
    if (auto plugin = plugin_.lock()) plugin->requestFailed(entry_);
  }
  bool respondsToRequestFailed() const override { return true; }

 private:
  // Weak, so that a target does not keep the plug-in alive; an outcome that comes after the
  // plug-in has gone is dropped.
  std::weak_ptr<ConnectionPlugin> plugin_;
  std::uint64_t entry_;
};

const char* const kFailure = "Error";

}  // namespace

ConnectionPlugin::ConnectionPlugin() { registerAction("safeAjax", &ConnectionPlugin::safeAjax); }

void ConnectionPlugin::pluginInitialize() {
  std::lock_guard lock(mutex_);
  requestPoll_.clear();
}

void ConnectionPlugin::safeAjax(const web::InvokedUrlCommand& command) {
  if (!command.argumentAt(1).is_object()) {
    // Nothing to send: the page hears of it at once.
    sendPluginResult(web::PluginResult::error(kFailure), command.callbackId());
    return;
  }
  // The shared pointer keeps the plug-in alive until the background work has run.
  auto self = std::static_pointer_cast<ConnectionPlugin>(shared_from_this());
  runInBackground([self, command] {
    std::string endpoint = PyConn::baseUrl();
    std::uint64_t entry = 0;
    {
      // The lock ends with this block, before the request starts: mutex_ is not recursive, and the
      // outcome handlers take it too.
      std::lock_guard lock(self->mutex_);
      entry = self->nextEntry_++;
      self->requestPoll_.push_back(Pending{entry, nullptr, command, platform::now()});
    }
    auto target = std::make_shared<AjaxTarget>(self, entry);
    auto request = PyConn::AsyncRequest(target, endpoint, command.argumentAt(1));
    std::lock_guard lock(self->mutex_);
    // The entry is looked up again because other entries may have come or gone meanwhile, and this
    // one may already have been answered; then there is nowhere to store the request.
    if (auto it = self->find(entry); it != self->requestPoll_.end()) it->request = request;
  });
}

std::vector<ConnectionPlugin::Pending>::iterator ConnectionPlugin::find(std::uint64_t entry) {
  return std::find_if(requestPoll_.begin(), requestPoll_.end(),
                      [entry](const Pending& p) { return p.entry == entry; });
}

void ConnectionPlugin::requestFinished(std::uint64_t entry,
                                       const std::shared_ptr<net::Request>& request) {
  // An unreadable answer is reported by the connection (no message); the
  // page hears nothing until the request expires.
  auto answer = PyConn::parseRequest(request);
  if (!answer) return;
  std::optional<web::InvokedUrlCommand> command;
  {
    std::lock_guard lock(mutex_);
    if (auto it = find(entry); it != requestPoll_.end()) {
      // The command is copied out and the entry erased under the lock; the page is answered after
      // the lock is released.
      command = it->command;
      requestPoll_.erase(it);
    }
  }
  if (command) {
    bool ok = platform::stringOf(*answer, "respCode") == "0000";
    sendPluginResult(ok ? web::PluginResult::ok(*answer) : web::PluginResult::error(*answer),
                     command->callbackId());
  }
  // Comes after this request's own entry is gone, so an answer that took 40 s still reaches the
  // page unless an earlier sweep had already failed it.
  sweep();
}

void ConnectionPlugin::requestFailed(std::uint64_t entry) {
  std::optional<web::InvokedUrlCommand> command;
  {
    std::lock_guard lock(mutex_);
    if (auto it = find(entry); it != requestPoll_.end()) {
      command = it->command;
      requestPoll_.erase(it);
    }
  }
  if (command) sendPluginResult(web::PluginResult::error(kFailure), command->callbackId());
}

void ConnectionPlugin::sweep() {
  std::vector<Pending> expired;
  {
    std::lock_guard lock(mutex_);
    platform::TimeInterval now = platform::now();
    // Entries to keep move to the front in their old order. One that is exactly 30 s old stays;
    // one of 31 s is failed.
    auto keep =
        std::stable_partition(requestPoll_.begin(), requestPoll_.end(),
                              [now](const Pending& p) { return now - p.started <= kExpiry; });
    expired.assign(std::make_move_iterator(keep), std::make_move_iterator(requestPoll_.end()));
    requestPoll_.erase(keep, requestPoll_.end());
  }
  // Sent from the local list, with mutex_ already released.
  for (const Pending& p : expired)
    sendPluginResult(web::PluginResult::error(kFailure), p.command.callbackId());
}

std::size_t ConnectionPlugin::pendingRequests() const {
  std::lock_guard lock(mutex_);
  return requestPoll_.size();
}
