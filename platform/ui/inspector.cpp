#include "platform/ui/inspector.h"

#include <algorithm>

#include "platform/ui/view.h"

namespace ui {

void Inspection::line(std::string text) {
  lines_.push_back(std::string(static_cast<std::size_t>(depth_) * 2, ' ') + std::move(text));
}

void Inspection::view(const View& v) {
  if (v.isHidden() || v.alpha() <= 0.01) return;
  v.describe(*this);
  if (!v.describesSubviews()) return;
  std::vector<const View*> children;
  for (const auto& sub : v.subviews()) children.push_back(sub.get());
  std::stable_sort(children.begin(), children.end(), [](const View* a, const View* b) {
    if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
    return a->frame().x() < b->frame().x();
  });
  for (const View* child : children) view(*child);
}

std::string Inspection::text() const {
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

std::string Inspection::quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') continue;
    else out += c;
  }
  return out + "\"";
}

std::string inspectView(const View& view) {
  Inspection out;
  out.view(view);
  return out.text();
}

}  // namespace ui
