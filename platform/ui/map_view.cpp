/*
 * Models a map as a centre and a span in degrees, without drawing. A requested region is converted
 * to metres, enlarged to the proportions of the view and converted back, and region changes are
 * appended to a log. It also makes the view available to interface files.
 */
#include "platform/ui/map_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/format.h"
#include "platform/ui/inspector.h"
#include "platform/ui/layout.h"

namespace ui {

namespace {

// Metres of one degree of longitude at the latitude (never below a metre,
// so that the poles do not divide by zero).
double metersPerLongitudeDegree(double latitude) {
  // At latitude 60 the cosine is 0.5, so a degree is 55660 metres.
  return std::max(1.0, kMetersPerDegree * std::cos(latitude * std::numbers::pi / 180));
}

}  // namespace

CoordinateRegion coordinateRegionMakeWithDistance(Coordinate center, double latitudinalMeters,
                                                  double longitudinalMeters) {
  return {center,
          {latitudinalMeters / kMetersPerDegree,
           longitudinalMeters / metersPerLongitudeDegree(center.latitude)}};
}

MapView::MapView() = default;

MapView::MapView(Rect frame) : View(frame) {}

// Compares in metres, because degrees of longitude shrink away from the equator. The short side
// grows and the other stays: 1000 by 1000 metres in a 320 by 160 view becomes 2000 wide.
CoordinateRegion MapView::regionThatFits(const CoordinateRegion& region) const {
  const Size size = frame().size;
  if (size.width <= 0 || size.height <= 0) return region;
  double high = region.span.latitudeDelta * kMetersPerDegree;
  double wide = region.span.longitudeDelta * metersPerLongitudeDegree(region.center.latitude);
  const double shape = size.width / size.height;
  if (wide < high * shape) {
    wide = high * shape;
  } else {
    high = wide / shape;
  }
  CoordinateRegion fitted = coordinateRegionMakeWithDistance(region.center, high, wide);
  // Capped at the whole globe, even where that departs from the view's shape.
  fitted.span.latitudeDelta = std::min(fitted.span.latitudeDelta, 180.0);
  fitted.span.longitudeDelta = std::min(fitted.span.longitudeDelta, 360.0);
  return fitted;
}

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
  region_ = regionThatFits(region);
  changes_.push_back({region, region_, animated});
}

// Keeps the current span in degrees without fitting it again, so requested and shown are equal.
void MapView::setCenterCoordinate(Coordinate center, bool animated) {
  CoordinateRegion moved = region_;
  moved.center = center;
  region_ = moved;
  changes_.push_back({moved, moved, animated});
}

void MapView::describe(Inspection& out) const {
  std::string text = platform::format("map %f,%f span %fx%f", region_.center.latitude,
                                      region_.center.longitude, region_.span.latitudeDelta,
                                      region_.span.longitudeDelta);
  if (!scrollEnabled_) text += " no-scroll";
  if (!zoomEnabled_) text += " no-zoom";
  out.line(text);
}

// Call before loading a layout that uses this kind.
void registerMapViewKind() {
  registerViewKind("mapView", [](const platform::Value&) { return std::make_shared<MapView>(); });
}

}  // namespace ui
