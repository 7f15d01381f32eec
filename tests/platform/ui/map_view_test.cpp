/*
 * Checks how a map view turns distances into regions, fits a region to its own shape, and records
 * each change with both the region asked for and the one shown. The remaining tests read the map's
 * inspector line and build a map from an interface document through an outlet.
 */
#include "platform/ui/map_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/value.h"
#include "platform/ui/inspector.h"
#include "platform/ui/layout.h"
#include "platform/ui/view_controller.h"
#include "tests/support/orin_test.h"

namespace ui {
namespace {

class MapViewTest : public OrinTest {};

TEST_F(MapViewTest, RegionsFromDistancesUseTheLengthOfADegreeAtTheLatitude) {
  struct Case {
    double latitude;
    double metersHigh, metersWide;
    double latitudeDelta, longitudeDelta;
  } cases[] = {
      {0, 111320, 111320, 1, 1},
      {60, 111320, 55660, 1, 1},  // a degree of longitude is half as long at 60°
      {31.23, 1304.672, 1304.672, 0.011720, 0.013706},
  };
  // The last row works out as 1304.672 / 111320 = 0.011720 degrees of latitude; dividing by cos
  // 31.23°, about 0.8551, gives 0.013706 of longitude.
  for (const auto& c : cases) {
    auto region = coordinateRegionMakeWithDistance({c.latitude, 10}, c.metersHigh, c.metersWide);
    EXPECT_EQ(region.center, (Coordinate{c.latitude, 10}));
    EXPECT_NEAR(region.span.latitudeDelta, c.latitudeDelta, 1e-5) << c.latitude;
    EXPECT_NEAR(region.span.longitudeDelta, c.longitudeDelta, 1e-5) << c.latitude;
  }
}

TEST_F(MapViewTest, AShownRegionTakesTheViewsShapeAndEveryChangeIsRecorded) {
  MapView map({0, 0, 200, 100});
  auto asked = coordinateRegionMakeWithDistance({0, 0}, 1000, 1000);
  map.setRegion(asked, true);
  ASSERT_EQ(map.regionChanges().size(), 1u);
  EXPECT_EQ(map.regionChanges()[0].requested, asked);
  EXPECT_TRUE(map.regionChanges()[0].animated);
  // Twice as wide as high, covering at least the region asked for.
  EXPECT_NEAR(map.region().span.latitudeDelta, asked.span.latitudeDelta, 1e-12);
  EXPECT_NEAR(map.region().span.longitudeDelta, 2 * asked.span.longitudeDelta, 1e-12);
  EXPECT_EQ(map.region(), map.regionChanges()[0].shown);

  map.setCenterCoordinate({1, 2}, false);
  ASSERT_EQ(map.regionChanges().size(), 2u);
  EXPECT_EQ(map.centerCoordinate(), (Coordinate{1, 2}));
  EXPECT_FALSE(map.regionChanges()[1].animated);

  MapView unsized;
  unsized.setRegion(asked);
  EXPECT_EQ(unsized.region(), asked) << "a view without size shows what it is given";
}

TEST_F(MapViewTest, TheInspectorTellsTheCentreAndTheSwitchedOffGestures) {
  MapView map({0, 0, 100, 100});
  map.setRegion(coordinateRegionMakeWithDistance({31.23, 121.47}, 1000, 1000));
  // Position 0 means the inspector's text begins with the map's line, the centre printed to six
  // decimals with latitude first.
  EXPECT_EQ(inspectView(map).find("map 31.230000,121.470000"), 0u) << inspectView(map);
  EXPECT_EQ(inspectView(map).find("no-scroll"), std::string::npos);
  map.setScrollEnabled(false);
  map.setZoomEnabled(false);
  EXPECT_NE(inspectView(map).find("no-scroll no-zoom"), std::string::npos) << inspectView(map);
}

class MapOwner : public ViewController {
 public:
  // Members are initialised before the constructor body runs, so the outlet is tied to a live,
  // empty pointer that loading then fills.
  MapOwner() { declareOutlet("map", map); }
  std::shared_ptr<MapView> map;
};

TEST_F(MapViewTest, InterfaceFilesMakeMapViews) {
  // The document names its kind by the string "mapView", so the kind is registered before the
  // document is loaded.
  registerMapViewKind();
  MapOwner owner;
  auto document =
      platform::parseJson(R"({"view": {"kind": "mapView", "outlet": "map", "frame": [0, 0, 140, 100]}})");
  ASSERT_TRUE(document);
  auto root = loadInterface(*document, owner);
  ASSERT_TRUE(owner.map);
  // The view is both the document's root and the outlet's target, and the two must be one object,
  // not two equal ones.
  EXPECT_EQ(owner.map, root);
  EXPECT_EQ(owner.map->frame().width(), 140);
  EXPECT_TRUE(owner.map->isScrollEnabled());
}

}  // namespace
}  // namespace ui
