// The signing surface: a view that keeps the strokes a finger draws on it
// and renders them into a picture.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace ui {
class Image;
}

class FreehandDrawingView : public ui::View {
 public:
  FreehandDrawingView();
  explicit FreehandDrawingView(ui::Rect frame);

  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  const ui::Color& lineColor() const { return lineColor_; }
  void setLineColor(const ui::Color& color) { lineColor_ = color; }

  // A finger drawing one stroke through the points (in the view's
  // coordinates). A stroke needs at least one point.
  void drawStroke(const std::vector<ui::Point>& points);
  // At least one stroke is on the surface.
  bool canUndo() const { return !strokes_.empty(); }
  std::size_t strokeCount() const { return strokes_.size(); }
  // Removes every stroke.
  void clear() { strokes_.clear(); }

  // The strokes drawn over a clear background, at the screen's scale, the
  // size of the view; nothing for a view without area.
  std::shared_ptr<const ui::Image> image() const;

  std::string kind() const override { return "drawing view"; }
  // `drawing view "N strokes"`, or "empty".
  void describe(ui::Inspection& out) const override;

 private:
  double lineWidth_ = 1;
  ui::Color lineColor_ = ui::Color::blackColor();
  std::vector<std::vector<ui::Point>> strokes_;
};
