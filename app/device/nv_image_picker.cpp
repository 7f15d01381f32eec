/*
 * Presents the system photo picker and sees one pick through to its end. The static entry builds
 * an object that makes itself the controller's weak delegate, so a reference to itself in self_ is
 * what keeps it alive. Finishing and cancelling both end in dismissAndDispose, which closes the
 * controller and drops that reference.
 */
#include "app/device/nv_image_picker.h"

#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/color.h"
#include "platform/ui/device.h"

void NVImagePicker::showImagePicker(std::weak_ptr<NVImagePickerDelegate> delegate,
                                    device::ImagePickerSourceType pickType) {
  auto picker = std::make_shared<NVImagePicker>();
  picker->showImagePickerPickType(std::move(delegate), pickType);
}

void NVImagePicker::showImagePickerPickType(std::weak_ptr<NVImagePickerDelegate> delegate,
                                            device::ImagePickerSourceType pickType) {
  delegate_ = std::move(delegate);
  auto controller = std::make_shared<device::ImagePickerController>();
  controller->setDelegate(weak_from_this());
  controller->setSourceType(pickType);
  controller->setAllowsEditing(true);
  auto window = ui::Application::shared()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;  // nothing to show over: nothing is kept either
  // Presenting comes before the self_ check because presentingViewController() tells whether the
  // presentation took effect; if it did not, the object goes with its last outside reference.
  root->presentViewController(controller, true);
  // Kept alive only while the system picker is really up.
  if (controller->presentingViewController()) self_ = shared_from_this();
}

void NVImagePicker::imagePickerControllerDidFinishPickingMediaWithInfo(
    device::ImagePickerController& picker, const device::ImagePickerMediaInfo& info) {
  // Holds the object until return, since self_ may be the last owner and dismissAndDispose resets
  // it.
  auto keep = shared_from_this();
  // An expired delegate is skipped, but the picker is still dismissed.
  if (auto d = delegate()) d->nVImagePickerDidSelectImageInfo(*this, info);
  dismissAndDispose(picker);
}

void NVImagePicker::imagePickerControllerDidCancel(device::ImagePickerController& picker) {
  auto keep = shared_from_this();
  dismissAndDispose(picker);
}

void NVImagePicker::dismissAndDispose(device::ImagePickerController& picker) {
  picker.dismissViewController(true);
  self_.reset();
}

void NVImagePicker::navigationControllerWillShowViewController(ui::NavigationController&,
                                                               ui::ViewController& viewController,
                                                               bool) {
  // Systems before 7.0 keep their own button tints.
  if (ui::Device::current().systemVersionNumber() < 7.0) return;
  auto& item = viewController.navigationItem();
  if (auto right = item.rightBarButtonItem()) right->setTintColor(ui::Color::whiteColor());
  if (auto left = item.leftBarButtonItem()) left->setTintColor(ui::Color::whiteColor());
}
