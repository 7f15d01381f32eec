// Steps that the envelope road and the plain road of PyConn share.
#pragma once

#include <memory>
#include <string>

#include "server/py_conn_request_target.h"

namespace net {
class Request;
}

namespace pyconn_road {

// The target's loading view with the text, added to the target's view,
// when the target offers one (a screen only from the main thread).
void showLoadingView(const std::shared_ptr<PyConnRequestTarget>& target, const std::string& text);

// The failure road, on the main thread: the target's requestFailed, the
// shared progress indicator hidden, "网络连接失败" over a screen or view,
// and the loading view removed when the request had one.
void failed(const std::shared_ptr<net::Request>& request,
            const std::shared_ptr<PyConnRequestTarget>& target, bool hadLoading);

}  // namespace pyconn_road
