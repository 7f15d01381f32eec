// What the target of a server request offers the connection. A target is
// any object (a screen, a model, a plug-in); each operation is optional and
// the connection asks whether it is there before it calls it.
#pragma once

#include <memory>
#include <string>

namespace net {
class Request;
}
namespace ui {
class View;
}

class PyConnRequestTarget {
 public:
  virtual ~PyConnRequestTarget() = default;

  // A whole HTTP answer arrived (whatever its status); on the main thread.
  virtual void requestFinished(const std::shared_ptr<net::Request>& /*request*/) {}
  // The transfer failed (no connection, time-out); on the main thread.
  virtual void requestFailed(const std::shared_ptr<net::Request>& /*request*/) {}
  virtual bool respondsToRequestFailed() const { return false; }

  // The loading view showing `text` while the request runs; nothing when
  // the target has none. The connection adds it to the target's view.
  virtual std::shared_ptr<ui::View> getLoaddingView(const std::string& /*text*/) { return nullptr; }
  virtual bool respondsToGetLoaddingView() const { return false; }
  virtual void removeLoadding() {}
  virtual bool respondsToRemoveLoadding() const { return false; }

  // Offered the new request before it starts, when the parameters carry
  // `obj_isautoclear`.
  virtual void addAutoClearDelegate(const std::shared_ptr<net::Request>& /*request*/) {}
  virtual bool respondsToAddAutoClearDelegate() const { return false; }

  // The view the loading view goes into (screens answer their view).
  virtual std::shared_ptr<ui::View> targetView() { return nullptr; }
};
