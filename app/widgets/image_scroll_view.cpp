/*
 * Lays out one page per picture address in a paging scroll view and lets the shared download cache
 * fill each page. Insets and tap delegate are read while the pages are built, so they must be set
 * before setImageUrls; later changes do not reach existing pages.
 */
#include "app/widgets/image_scroll_view.h"

#include <string>

#include "app/widgets/image_download_cache.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"

namespace {

// The text after the last "/" (trailing slashes ignored).
std::string lastPathComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "a/b.png/" gives "b.png", while a lone "/" is returned as it is.
  auto slash = path.rfind('/');
  if (slash == std::string::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

}  // namespace

ImageScrollView::ImageScrollView(ui::Rect frame) : ui::ScrollView(frame) {
  setPagingEnabled(true);
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
}

void ImageScrollView::setImageUrls(const platform::Value& list) {
  // A copy, so that removing pages does not disturb the loop.
  const auto old = subviews();
  for (const auto& page : old) page->removeFromSuperview();

  const float w = static_cast<float>(frame().width());
  const float h = static_cast<float>(frame().height());
  const ui::EdgeInsets insets = imageEdgeInsets_;
  const double pageWidth = w - insets.left - insets.right;
  const double pageHeight = h - insets.top - insets.bottom;

  // Anything but an array counts as an empty list, which just clears the pages.
  const platform::Value urls = list.is_array() ? list : platform::Value::array();
  const std::size_t n = urls.size();
  setContentSize({static_cast<double>(w) * static_cast<double>(n), h});
  const bool texts = n > 0 && urls.back().is_string();

  for (std::size_t i = 0; i < n; ++i) {
    // Pages are spaced by the full width, whatever the insets: with a width of 320 and 10 left and
    // right, the second page starts at 330 and is 300 wide.
    auto page = std::make_shared<ImageTouchView>(
        ui::Rect{insets.left + static_cast<double>(i) * w, 0, pageWidth, pageHeight});
    page->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
    page->setTag(static_cast<int>(i));
    page->setDelegate(touchDelegate_);
    const std::string url =
        texts ? platform::asString(urls[i]) : platform::stringOf(urls[i], "IMAGE_URL");
    auto placeholder = url.empty() ? nullptr : ui::Image::named(lastPathComponent(url));
    ImageDownloadCache::shared()->setImageWithURL(page, url, std::move(placeholder));
    addSubview(page);
  }
}
