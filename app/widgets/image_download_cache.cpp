/*
 * Fills image views from memory or by download. setImageWithURL records which address each view
 * wants, start fetches an address, and finished hands the picture to the views still waiting for
 * it. The three maps have no lock, so calls and request callbacks must stay on one thread.
 */
#include "app/widgets/image_download_cache.h"

#include "platform/foundation/bytes.h"
#include "platform/foundation/singleton.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"

std::shared_ptr<ImageDownloadCache> ImageDownloadCache::shared() {
  static platform::Singleton<ImageDownloadCache> instance;
  return instance.get([] { return std::make_shared<ImageDownloadCache>(); });
}

void ImageDownloadCache::setImageWithURL(const std::shared_ptr<ui::ImageView>& view,
                                         const std::string& url,
                                         std::shared_ptr<const ui::Image> placeholder) {
  if (!view) return;
  // Forgets the view's earlier address first; otherwise a late download could replace a cached
  // picture or the placeholder of an empty address.
  wanted_.erase(view.get());
  if (auto it = cache_.find(url); !url.empty() && it != cache_.end()) {
    view->setImage(it->second);
    return;
  }
  view->setImage(std::move(placeholder));
  if (url.empty()) return;
  // Recorded before the download starts, so finished can find the view. If the address is already
  // in flight, the view just joins those waiting.
  wanted_[view.get()] = {view, url};
  if (!inFlight_.count(url)) start(url);
}

std::shared_ptr<const ui::Image> ImageDownloadCache::cachedImage(const std::string& url) const {
  auto it = cache_.find(url);
  return it == cache_.end() ? nullptr : it->second;
}

void ImageDownloadCache::start(const std::string& url) {
  inFlight_[url] = true;
  auto request = net::Request::create(url);
  // The request must not keep the cache alive; a reply that comes after the cache is gone is
  // dropped.
  std::weak_ptr<ImageDownloadCache> weak = weak_from_this();
  request->setCompletion([weak, url](const std::shared_ptr<net::Request>& done) {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<const ui::Image> image;
    // File addresses report no HTTP status.
    const long status = done->status();
    if (status == 0 || (status >= 200 && status < 300)) {
      image = ui::Image::withData(platform::bytes::view(done->body()));
    }
    self->finished(url, std::move(image));
  });
  request->setFailure([weak, url](const std::shared_ptr<net::Request>&) {
    if (auto self = weak.lock()) self->finished(url, nullptr);
  });
  request->start();
}

void ImageDownloadCache::finished(const std::string& url, std::shared_ptr<const ui::Image> image) {
  inFlight_.erase(url);
  // A failure is not stored, so the next request for the address downloads it again.
  if (image) cache_[url] = image;
  for (auto it = wanted_.begin(); it != wanted_.end();) {
    if (it->second.url != url) {
      ++it;
      continue;
    }
    // The entry goes even if the view is gone or the download failed, in which case the
    // placeholder stays.
    if (auto view = it->second.view.lock(); view && image) view->setImage(image);
    it = wanted_.erase(it);
  }
}
