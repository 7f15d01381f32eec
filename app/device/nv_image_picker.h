// One photo from the camera or the library, cropped by the person in the
// system picker's editing step. The picker object keeps itself alive while
// the system picker is up and goes when the person has picked or
// cancelled; callers hold no reference.
#pragma once

#include <memory>

#include "platform/device/image_picker.h"

class NVImagePicker;

class NVImagePickerDelegate {
 public:
  virtual ~NVImagePickerDelegate() = default;
  // The picker's info unchanged: the image as taken, the edited image and
  // the crop rectangle.
  virtual void nVImagePickerDidSelectImageInfo(NVImagePicker& picker,
                                               const device::ImagePickerMediaInfo& info) = 0;
};

class NVImagePicker : public device::ImagePickerControllerDelegate,
                      public std::enable_shared_from_this<NVImagePicker> {
 public:
  // Creates a picker object and shows the system picker for the source.
  static void showImagePicker(std::weak_ptr<NVImagePickerDelegate> delegate,
                              device::ImagePickerSourceType pickType);
  // The instance's part: stores the delegate and presents the system
  // picker (editing allowed) from the key window's root screen.
  void showImagePickerPickType(std::weak_ptr<NVImagePickerDelegate> delegate,
                               device::ImagePickerSourceType pickType);

  std::shared_ptr<NVImagePickerDelegate> delegate() const { return delegate_.lock(); }

  void imagePickerControllerDidFinishPickingMediaWithInfo(
      device::ImagePickerController& picker, const device::ImagePickerMediaInfo& info) override;
  void imagePickerControllerDidCancel(device::ImagePickerController& picker) override;
  void navigationControllerWillShowViewController(ui::NavigationController& navigationController,
                                                  ui::ViewController& viewController,
                                                  bool animated) override;

 private:
  void dismissAndDispose(device::ImagePickerController& picker);

  std::weak_ptr<NVImagePickerDelegate> delegate_;
  std::shared_ptr<NVImagePicker> self_;  // alive while the system picker is up
};
