// Rounded corners for any view.
#pragma once

namespace ui {
class View;
}

// Sets the layer's corner radius and clips the view to its bounds.
void setCornerRadius(ui::View& view, float radius);
