// Filling an image view with a picture from an address, fetched in the
// background without a cache (the carousel's pages use the image download
// cache instead).
#pragma once

#include <memory>
#include <string>

namespace ui {
class ImageView;
}

// Fetches the address on a background worker (getImageData there) and
// returns at once.
void setImageWithURLString(const std::shared_ptr<ui::ImageView>& view, const std::string& url);

// Fetches the address on the calling thread (it blocks until the answer)
// and hands the picture to the view on the main run loop. An address that
// gives no picture (unreachable, an HTTP error, bytes that are not a
// picture) leaves the view's image as it is; a view that has gone by then
// is left alone.
void getImageData(const std::weak_ptr<ui::ImageView>& view, const std::string& url);
