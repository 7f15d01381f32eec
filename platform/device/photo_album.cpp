/*
 * Keeps saved pictures in memory behind a mutex and reports each save through the main run loop.
 * Both ways of saving meet in saveImageData, which decides the outcome.
 */
#include "platform/device/photo_album.h"

#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"

namespace device {

std::shared_ptr<PhotoAlbum> PhotoAlbum::shared() {
  static platform::Singleton<PhotoAlbum> s;
  return s.get([] { return std::make_shared<PhotoAlbum>(); });
}

void PhotoAlbum::saveImageData(ui::Image::Bytes png, Completion completion) {
  std::optional<std::string> error;
  {
    std::lock_guard lock(mutex_);
    // Permission is checked first, so a refused save reports the denial even when the bytes are no
    // picture.
    if (!allows_) {
      error = kAccessDenied;
    } else if (!ui::Image::withData(png)) {
      error = kNotAnImage;
    } else {
      saved_.push_back(std::move(png));
    }
  }
  if (!completion) return;
  // Queued after the mutex is released; the completion owns its copy of the outcome.
  platform::RunLoop::main()->perform(
      [completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void PhotoAlbum::saveImage(const std::shared_ptr<const ui::Image>& image, Completion completion) {
  // A null image goes on as empty bytes, so its completion is still called.
  saveImageData(image ? image->pngData() : ui::Image::Bytes(), std::move(completion));
}

void PhotoAlbum::setAllowsSaving(bool allows) {
  std::lock_guard lock(mutex_);
  allows_ = allows;
}

std::vector<ui::Image::Bytes> PhotoAlbum::savedImages() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

}  // namespace device
