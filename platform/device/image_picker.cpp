/*
 * Plays the system image picker: it shows a first screen for the chosen source, then turns a pick
 * or a cancel into a delegate callback. A pick passes through the crop step when editing is
 * allowed, and the resulting info carries the original image and the edited one. Without a live
 * delegate the picker dismisses itself. Which sources and cameras exist is shared by all pickers
 * and guarded by its own mutex.
 */
#include "platform/device/image_picker.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/foundation/singleton.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/image.h"

namespace device {

namespace {

// Both arrays are indexed by the enum's number, so available[1] is Camera and cameras[1] is Front.
// A new enumerator needs a longer array here, or the lookups run past the end.
struct Availability {
  std::mutex mutex;
  bool available[3] = {true, true, true};
  bool cameras[2] = {true, true};
};

std::shared_ptr<Availability> availability() {
  static platform::Singleton<Availability> s;
  return s.get([] { return std::make_shared<Availability>(); });
}

// The picker's own screens, with the bar items a person sees on them: a
// "取消" item cancels the picker it belongs to, "选取" confirms the crop.
std::shared_ptr<ui::ViewController> pickerScreen(const std::string& title,
                                                 const std::string& left,
                                                 const std::string& right,
                                                 std::weak_ptr<ImagePickerController> picker) {
  auto screen = std::make_shared<ui::ViewController>();
  screen->setTitle(title);
  auto item = [&picker](const std::string& label) {
    ui::BarButtonItem::Handler handler;
    if (label == "取消") {
      // The handler copies the weak pointer: the outer lambda holds it by reference, and that
      // parameter is gone once this function returns.
      handler = [picker](ui::BarButtonItem&) {
        if (auto p = picker.lock()) p->cancel();
      };
    }
    return ui::BarButtonItem::withTitle(label, ui::BarButtonItemStyle::Plain,
                                        handler ? "cancel" : "", std::move(handler));
  };
  if (!left.empty()) screen->navigationItem().setLeftBarButtonItem(item(left));
  if (!right.empty()) screen->navigationItem().setRightBarButtonItem(item(right));
  return screen;
}

// Cuts out whole pixels, rounding outwards and staying inside the image. In an image 100 pixels
// wide, x 10.4 with width 20.2 spans 10.4 to 30.6 and gives columns 10 to 30, 21 in all. The far
// edge is never clamped below the near one, so a negative size or a rectangle beside the image
// comes out empty and returns null.
std::shared_ptr<const ui::Image> crop(const ui::Image& image, ui::Rect rect) {
  int x0 = std::clamp(static_cast<int>(std::floor(rect.origin.x)), 0, image.pixelWidth());
  int y0 = std::clamp(static_cast<int>(std::floor(rect.origin.y)), 0, image.pixelHeight());
  int x1 = std::clamp(static_cast<int>(std::ceil(rect.origin.x + rect.size.width)), x0,
                      image.pixelWidth());
  int y1 = std::clamp(static_cast<int>(std::ceil(rect.origin.y + rect.size.height)), y0,
                      image.pixelHeight());
  if (x1 == x0 || y1 == y0) return nullptr;
  ui::Image::Bytes out;
  out.reserve(static_cast<std::size_t>(x1 - x0) * (y1 - y0) * 4);
  const auto& px = image.pixels();
  for (int y = y0; y < y1; ++y) {
    // Pixels lie row by row, four bytes each. With a width of 100, x0 of 10 and y of 2, the row
    // starts at byte (200 + 10) * 4 = 840.
    auto row = px.begin() + (static_cast<std::ptrdiff_t>(y) * image.pixelWidth() + x0) * 4;
    out.insert(out.end(), row, row + (x1 - x0) * 4);
  }
  return ui::Image::withPixels(x1 - x0, y1 - y0, std::move(out), image.scale());
}

}  // namespace

// An override takes over the dismissal too: unless it dismisses the picker, the screen stays up
// after the pick.
void ImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(
    ImagePickerController& picker, const ImagePickerMediaInfo&) {
  picker.dismissViewController(true);
}

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
  picker.dismissViewController(true);
}

ImagePickerController::ImagePickerController() = default;

void ImagePickerController::setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) {
  // The copy is made before the move below; the other way round this member would end up empty.
  pickerDelegate_ = delegate;
  ui::NavigationController::setDelegate(std::move(delegate));
}

// Replaces the whole stack, so an editing screen left from an earlier pick goes away. The
// constructor sets up no screen, which means that even the default PhotoLibrary needs this call
// before anything shows.
void ImagePickerController::setSourceType(ImagePickerSourceType type) {
  sourceType_ = type;
  std::shared_ptr<ui::ViewController> first;
  // Weak: the picker's screens do not keep it.
  auto self = std::static_pointer_cast<ImagePickerController>(weak_from_this().lock());
  switch (type) {
    case ImagePickerSourceType::PhotoLibrary: first = pickerScreen("照片", {}, "取消", self); break;
    case ImagePickerSourceType::SavedPhotosAlbum: first = pickerScreen("相机胶卷", {}, "取消", self); break;
    case ImagePickerSourceType::Camera: first = pickerScreen("拍照", "取消", {}, self); break;
  }
  setViewControllers({first}, false);
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  auto a = availability();
  std::lock_guard lock(a->mutex);
  return a->available[static_cast<int>(type)];
}

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType type, bool available) {
  auto a = availability();
  std::lock_guard lock(a->mutex);
  a->available[static_cast<int>(type)] = available;
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice device) {
  auto a = availability();
  std::lock_guard lock(a->mutex);
  return a->cameras[static_cast<int>(device)];
}

void ImagePickerController::setCameraDeviceAvailable(ImagePickerCameraDevice device, bool available) {
  auto a = availability();
  std::lock_guard lock(a->mutex);
  a->cameras[static_cast<int>(device)] = available;
}

void ImagePickerController::pick(std::shared_ptr<const ui::Image> image,
                                 std::optional<ui::Rect> cropRect) {
  if (!image) return;
  auto self = shared_from_this();  // the delegate may dismiss and release the picker
  ImagePickerMediaInfo info;
  info.originalImage = image;
  if (allowsEditing_) {
    // The editing screen is pushed before the result is delivered and is still on the stack when
    // the delegate is called.
    pushViewController(pickerScreen("移动和缩放", "取消", "选取",
                                    std::static_pointer_cast<ImagePickerController>(self)),
                       false);
    ui::Rect rect = cropRect.value_or(
        ui::Rect{0, 0, static_cast<double>(image->pixelWidth()),
                 static_cast<double>(image->pixelHeight())});
    // The edited image is null when the rectangle misses the image. The reported cropRect stays as
    // requested, neither rounded nor clamped, so its size can differ from the edited image's.
    info.editedImage = crop(*image, rect);
    info.cropRect = rect;
  }
  if (auto d = imagePickerDelegate()) {
    d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
  } else {
    dismissViewController(true);
  }
}

void ImagePickerController::cancel() {
  auto self = shared_from_this();
  if (auto d = imagePickerDelegate()) {
    d->imagePickerControllerDidCancel(*this);
  } else {
    dismissViewController(true);
  }
}

}  // namespace device
