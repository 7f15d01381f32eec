// The map view: shows a region of the earth around a centre. The stand-in
// draws no map; it keeps the region a screen asks for and the one it shows
// (adjusted to the view's shape), whether scrolling and zooming are
// allowed, and records every region change for tests.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace ui {

struct Coordinate {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  bool operator==(const Coordinate&) const = default;
};

struct CoordinateSpan {
  double latitudeDelta = 0;   // degrees from the region's top to its bottom
  double longitudeDelta = 0;  // degrees from its left to its right
  bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
  Coordinate center;
  CoordinateSpan span;
  bool operator==(const CoordinateRegion&) const = default;
};

// Metres of one degree of latitude (and of longitude at the equator).
inline constexpr double kMetersPerDegree = 111320;

// The region around `center` that is `latitudinalMeters` from top to
// bottom and `longitudinalMeters` from left to right.
CoordinateRegion coordinateRegionMakeWithDistance(Coordinate center, double latitudinalMeters,
                                                  double longitudinalMeters);

class MapView : public View {
 public:
  MapView();
  explicit MapView(Rect frame);

  // A region set, as asked and as shown.
  struct RegionChange {
    CoordinateRegion requested;
    CoordinateRegion shown;
    bool animated = false;
  };

  const CoordinateRegion& region() const { return region_; }
  // Shows the region as it fits the view (regionThatFits).
  void setRegion(const CoordinateRegion& region, bool animated = false);
  // The region with the same centre whose span has the view's shape and
  // covers at least the given span (unchanged for a view without size).
  CoordinateRegion regionThatFits(const CoordinateRegion& region) const;
  Coordinate centerCoordinate() const { return region_.center; }
  void setCenterCoordinate(Coordinate center, bool animated = false);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  bool isZoomEnabled() const { return zoomEnabled_; }
  void setZoomEnabled(bool enabled) { zoomEnabled_ = enabled; }

  // ---- Test face ----
  const std::vector<RegionChange>& regionChanges() const { return changes_; }

  std::string kind() const override { return "map"; }
  // `map 31.230000,121.470000 span 0.011720x0.013705` and the switched-off
  // gestures.
  void describe(Inspection& out) const override;

 private:
  CoordinateRegion region_;
  bool scrollEnabled_ = true;
  bool zoomEnabled_ = true;
  std::vector<RegionChange> changes_;
};

// The kind "mapView" of interface files.
void registerMapViewKind();

}  // namespace ui
