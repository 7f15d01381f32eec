/*
 * Adds two host commands that act on the running application as a person would. "camera" loads or
 * paints a picture and hands it to the image picker in front or, failing that, to the running
 * captures. "swipe" drives a scroll view through ui::Driver. Both report through the Done
 * callback, where an empty text means success and any other text is the error.
 */
#include "tools/orin/camera_command.h"

#include <memory>

#include "platform/device/camera.h"
#include "platform/device/image_picker.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/view_controller.h"
#include "tools/orin/host.h"

namespace orin {

// Painted in code, so the command needs no picture file. Later rectangles cover earlier ones: sky
// down to 300, ground from 300 to 480, then a box from 170 to 370 across the horizon with a pale
// band on it.
std::shared_ptr<const ui::Image> sampleCameraPicture() {
  ui::ImageContext context({640, 480}, 1);
  context.fillRect({0, 0, 640, 300}, ui::Color::rgb255(120, 170, 230, 1));
  context.fillRect({0, 300, 640, 180}, ui::Color::rgb255(110, 150, 80, 1));
  context.fillRect({220, 170, 200, 200}, ui::Color::rgb255(200, 60, 50, 1));
  context.fillRect({250, 200, 140, 40}, ui::Color::rgb255(250, 240, 220, 1));
  return context.makeImage();
}

namespace {

// The image picker the person sees: the presented picker on top, whichever
// of its screens (taking, editing) is showing.
std::shared_ptr<device::ImagePickerController> shownPicker() {
  auto top = ui::Application::shared()->topViewController();
  // The screen on top may be a child of the picker, so the search climbs the parents until it
  // meets one.
  for (auto vc = top; vc; vc = vc->parentViewController()) {
    if (auto picker = std::dynamic_pointer_cast<device::ImagePickerController>(vc)) return picker;
  }
  return nullptr;
}

}  // namespace

std::string takeCameraPicture(const std::string& file) {
  auto picture = file.empty() ? sampleCameraPicture() : ui::Image::withContentsOfFile(file);
  // Checked before looking for a receiver, so an unreadable file is reported even when no camera
  // is in use.
  if (!picture) return "cannot read a PNG or JPEG picture from " + file;
  if (auto picker = shownPicker()) {
    picker->pick(picture);
    return {};
  }
  // Only a result above 0 counts as delivered.
  if (device::CameraCapture::showImage(picture) > 0) return {};
  return "no camera is in use: neither an image picker is shown nor a capture runs";
}

void addCameraCommand(Host& host) {
  host.addCommand("camera",
                  {0, 1,
                   {{"camera [PICTURE-FILE]",
                     "the camera takes the picture (PNG or JPEG; without\na file, a built-in sample) for the image "
                     "picker\nthat is shown, cropped whole"}}},
                  [](const std::vector<std::string>& words, Host::Done done) {
                    done(takeCameraPicture(words.empty() ? std::string() : words[0]));
                  });
}

void addSwipeCommand(Host& host) {
  host.addCommand("swipe",
                  {1, 2,
                   {{"swipe WAY [TARGET]",
                     "flick a scroll view: WAY left, right, up or down\n(the next page of a pager: swipe left)"}}},
                  [](const std::vector<std::string>& words, Host::Done done) {
                    try {
                      ui::Driver driver([] { platform::RunLoop::main()->runReadyTasks(); });
                      touchScreen([&] { driver.swipe(words[0], words.size() > 1 ? words[1] : std::string()); });
                    } catch (const ui::DriverError& e) {
                      // Returning here keeps the success call below from running, so done is
                      // called once.
                      return done(e.what());
                    }
                    done("");
                  });
}

}  // namespace orin
