// The host's "camera" command: the phone's camera takes a picture. A
// picture file (PNG or JPEG) or, without one, a built-in sample photograph
// goes to the image picker that is shown (taken with its camera or chosen
// from its album, then cropped whole when the picker edits) or, when no
// picker is shown, to the capture sessions that are running.
#pragma once

#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace orin {

class Host;

// The built-in sample: a 640 × 480 photograph-like picture (sky, ground
// and a box on it), the same every time.
std::shared_ptr<const ui::Image> sampleCameraPicture();

// Delivers the picture (the sample when `file` is empty); an empty answer
// when it was taken, else what went wrong.
std::string takeCameraPicture(const std::string& file);

void addCameraCommand(Host& host);

// "swipe left|right|up|down [TARGET]": a finger flicks across a scroll view
// (the next page of a pager such as the example photographs of the
// identity-photo screen).
void addSwipeCommand(Host& host);

}  // namespace orin
