// Points, sizes, rectangles, insets, text ranges and affine transforms.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace ui {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // A size may be negative, so the edges are sorted: origin 10 with width -4 gives minX 6 and maxX
  // 10.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  // One flat or negative side is enough to make the rectangle empty.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // Half-open: the min edges are inside and the max edges outside, so a point on the border shared
  // by two adjacent rectangles belongs to one of them.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // Strict comparisons mean that rectangles which merely touch along an edge do not intersect.
  bool intersects(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() &&
           minY() < r.maxY() && r.minY() < maxY();
  }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // Each side moves in, so the size shrinks by twice the inset. Nothing is clamped: width 15 inset
  // by 10 becomes -5, which isEmpty reports. Negative insets grow the rectangle.
  Rect insetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// A range of text in UTF-16 units, as the platform's text delegates report it.
struct Range {
  std::size_t location = 0;
  std::size_t length = 0;
  // One past the last unit: location 3 and length 4 give 7.
  std::size_t end() const { return location + length; }
  bool operator==(const Range&) const = default;
};

// [a b 0; c d 0; tx ty 1], applied to row vectors.
struct AffineTransform {
  // A point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty); the defaults leave it unchanged.
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static AffineTransform identity() { return {}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform rotation(double radians);
  // Compares exactly, so a full turn from rotation, whose sine is a tiny non-zero number, does not
  // count as the identity.
  bool isIdentity() const { return *this == AffineTransform{}; }
  bool operator==(const AffineTransform&) const = default;
};

std::string toString(const Rect& r);
std::string toString(const Size& s);

}  // namespace ui
