/*
 * Turns the contents of a button into one readable text. The views inside it are walked depth
 * first, the non-empty labels are noted with their place in the button, and these are sorted and
 * joined. The button's inspection line is built from the same text.
 */
#include "shop/gifts/labelled_button.h"

#include <algorithm>
#include <vector>

#include "platform/ui/inspector.h"
#include "platform/ui/label.h"

namespace {

void collectLabelledButtonTexts(const ui::View& v, double x, double y,
                                std::vector<std::pair<ui::Point, std::string>>& out) {
  // A hidden or nearly transparent view takes its whole subtree with it, whatever the state of the
  // labels inside.
  if (v.isHidden() || v.alpha() <= 0.01) return;
  if (auto* label = dynamic_cast<const ui::Label*>(&v); label && !label->text().empty())
    out.push_back({{x + v.frame().x(), y + v.frame().y()}, label->text()});
  // Frames are relative to the parent, so the offset adds up: a label at (5, 4) in a box at (10,
  // 20) counts as (15, 24).
  for (const auto& sub : v.subviews()) collectLabelledButtonTexts(*sub, x + v.frame().x(), y + v.frame().y(), out);
}

}  // namespace

std::string LabelledButton::visibleText() const {
  std::vector<std::pair<ui::Point, std::string>> placed;
  for (const auto& sub : subviews()) collectLabelledButtonTexts(*sub, 0, 0, placed);
  // The y values are compared exactly, so a label at y 10 comes before one at y 10.5 even if it
  // stands further right.
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
  });
  std::string joined;
  for (const auto& [at, text] : placed) joined += (joined.empty() ? "" : " ") + text;
  return joined;
}

void LabelledButton::describe(ui::Inspection& out) const {
  std::string shown = visibleText();
  if (shown.empty()) return ui::Button::describe(out);
  out.line("button " + ui::Inspection::quote(shown));
}
