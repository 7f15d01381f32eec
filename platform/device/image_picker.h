// The system image picker: a navigation screen presented modally that lets
// a person take or choose a photo and, when editing is allowed, crop it.
// The test face is that person: a pick of an image with its crop
// rectangle, or a cancel.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/navigation_controller.h"

namespace ui {
class Image;
}

namespace device {

// The platform's numbering of the sources.
enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The platform's numbering of the cameras.
enum class ImagePickerCameraDevice { Rear = 0, Front = 1 };

inline constexpr const char* kMediaTypeImage = "public.image";

// What the picker delivers (the platform's info dictionary): the media
// type, the image as taken and, when editing was allowed, the edited image
// and the crop rectangle (in the original's pixels).
struct ImagePickerMediaInfo {
  std::string mediaType = kMediaTypeImage;
  std::shared_ptr<const ui::Image> originalImage;
  std::shared_ptr<const ui::Image> editedImage;
  std::optional<ui::Rect> cropRect;
};

class ImagePickerController;

// The picker's delegate is also the delegate of its navigation. Without an
// answer of the delegate the picker dismisses itself.
class ImagePickerControllerDelegate : public ui::NavigationControllerDelegate {
 public:
  virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                  const ImagePickerMediaInfo& info);
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public ui::NavigationController {
 public:
  ImagePickerController();

  std::string className() const override { return "UIImagePickerController"; }

  // Sets both the picker's delegate and the delegate of its navigation.
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate);
  std::shared_ptr<ImagePickerControllerDelegate> imagePickerDelegate() const {
    return pickerDelegate_.lock();
  }

  ImagePickerSourceType sourceType() const { return sourceType_; }
  // Shows the source's first screen (the navigation delegate hears it).
  void setSourceType(ImagePickerSourceType type);
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allows) { allowsEditing_ = allows; }

  // The camera that takes the picture (the rear one unless set).
  ImagePickerCameraDevice cameraDevice() const { return cameraDevice_; }
  void setCameraDevice(ImagePickerCameraDevice device) { cameraDevice_ = device; }

  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  // Whether the device has that camera (both, unless a test says not).
  static bool isCameraDeviceAvailable(ImagePickerCameraDevice device);

  // ---- Test face ----
  static void setSourceTypeAvailable(ImagePickerSourceType type, bool available);
  static void setCameraDeviceAvailable(ImagePickerCameraDevice device, bool available);
  // The person takes or chooses the image and, with editing allowed, crops
  // it to `crop` (pixels of the image; the whole image when absent) on the
  // editing screen, then confirms. The delegate gets the info.
  void pick(std::shared_ptr<const ui::Image> image, std::optional<ui::Rect> crop = std::nullopt);
  // The person cancels.
  void cancel();

 private:
  std::weak_ptr<ImagePickerControllerDelegate> pickerDelegate_;
  ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
  bool allowsEditing_ = false;
  ImagePickerCameraDevice cameraDevice_ = ImagePickerCameraDevice::Rear;
};

}  // namespace device
