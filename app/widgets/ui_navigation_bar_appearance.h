// The background of every navigation bar created from now on.
#pragma once

#include <memory>

namespace ui {
class Image;
}

namespace NavigationBarAppearance {

// Sets the appearance's background image: from system 7.0 on for the
// top-attached bar position and the default metrics, before that for the
// default metrics.
void setBackgroundImage(std::shared_ptr<const ui::Image> image);

}  // namespace NavigationBarAppearance
