// The phone's photo album: a screen saves a picture into it and learns in
// a completion, on the main run loop, whether it was saved. The album keeps
// the pictures as their PNG bytes (with whatever text chunks they carry).
// The test face is the person who allows or refuses the application to add
// photos, and the album's contents.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace device {

class PhotoAlbum {
 public:
  // Nothing when saved, else the reason.
  using Completion = std::function<void(const std::optional<std::string>& error)>;

  static std::shared_ptr<PhotoAlbum> shared();

  // Saves PNG bytes (refused when they are not a picture); the completion
  // runs once, later, on the main run loop.
  void saveImageData(ui::Image::Bytes png, Completion completion);
  // Saves the image as PNG.
  void saveImage(const std::shared_ptr<const ui::Image>& image, Completion completion);

  // The reason a save is refused while the person does not allow it.
  static constexpr const char* kAccessDenied = "The user has denied the application access to the photo album.";
  static constexpr const char* kNotAnImage = "The data is not a picture.";

  // ---- Test face ----
  // Whether the person allows the application to add photos (yes at first).
  void setAllowsSaving(bool allows);
  // The pictures saved, oldest first.
  std::vector<ui::Image::Bytes> savedImages() const;

 private:
  mutable std::mutex mutex_;
  bool allows_ = true;
  std::vector<ui::Image::Bytes> saved_;
};

}  // namespace device
