// A picture of a view tree, as saved when a screen keeps what it shows
// (a receipt to the photo album). The headless views draw what they can:
// the background colour of every visible view and the pictures of image
// views and buttons, clipped where views clip; texts are not drawn, so the
// inspector's text of the tree is kept with the picture.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/image.h"

namespace ui {

class View;

struct ViewSnapshot {
  std::shared_ptr<const Image> image;
  // What the inspector reads of the tree.
  std::string inspection;

  // The picture as PNG with the inspection as its text "Description".
  Image::Bytes pngData() const;
};

// The view and its visible subviews over its bounds (the visible part of
// a scroll view's content); `scale` 0 means the screen's. No picture for a
// view without size.
ViewSnapshot snapshotView(const View& view, double scale = 0);

// The text "Description" of a PNG, when it has one.
std::optional<std::string> pngDescription(Image::ByteView png);

}  // namespace ui
