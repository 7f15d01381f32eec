/*
 * Fetches a picture on a background queue, decodes it there and passes only the finished image to
 * the main thread, holding the view weakly on the way.
 */
#include "app/widgets/ui_image_view_asy.h"

#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"

void setImageWithURLString(const std::shared_ptr<ui::ImageView>& view, const std::string& url) {
  // The task captures the weak pointer, so a running download does not keep the view alive.
  std::weak_ptr<ui::ImageView> weak = view;
  platform::ConcurrentQueue::global()->dispatch([weak, url] { getImageData(weak, url); });
}

void getImageData(const std::weak_ptr<ui::ImageView>& view, const std::string& url) {
  auto request = net::Request::create(url);
  if (!request->startSynchronous()) return;
  // File addresses report no HTTP status.
  const long status = request->status();
  if (status != 0 && (status < 200 || status >= 300)) return;
  std::shared_ptr<const ui::Image> image = ui::Image::withData(platform::bytes::view(request->body()));
  if (!image) return;
  platform::performOnMain([view, image] {
    // The view is locked only here, on the main thread, and held just for the assignment.
    if (auto shown = view.lock()) shown->setImage(image);
  });
}
