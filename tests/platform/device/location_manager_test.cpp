/*
 * Tests position updates, permission prompts and reverse geocoding against a shared service object
 * that plays the outside world. Tests move the position, answer prompts or settle geocode requests
 * there, and managers report to a recording delegate. Delivery goes through the main run loop, so
 * a test runs it until idle before reading the recorder. The system version decides whether fixes
 * arrive in batches or one at a time.
 */
#include "platform/device/location_manager.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"
#include "platform/ui/device.h"
#include "tests/support/orin_test.h"

namespace {

using device::Location;
using device::LocationAuthorizationStatus;
using device::LocationError;
using device::LocationManager;
using device::LocationServices;
using device::Placemark;

// Records what a manager tells its delegate.
class LocationRecorder : public device::LocationManagerDelegate {
 public:
  void locationManagerDidUpdateLocations(LocationManager&,
                                         const std::vector<Location>& locations) override {
    batches.push_back(locations);
  }
  // The callback for older systems. It also hands over the previous fix, which is unset for the
  // first one.
  void locationManagerDidUpdateToLocationFromLocation(
      LocationManager&, const Location& newLocation,
      const std::optional<Location>& oldLocation) override {
    single.push_back({newLocation, oldLocation});
  }
  void locationManagerDidFailWithError(LocationManager&, const LocationError& error) override {
    errors.push_back(error.code);
  }
  std::vector<std::vector<Location>> batches;
  std::vector<std::pair<Location, std::optional<Location>>> single;
  std::vector<int> errors;
};

class LocationManagerTest : public OrinTest {
 protected:
  // Sets the delegate and filter before starting, because starting can itself lead to a fix or an
  // error that the delegate must hear.
  std::shared_ptr<LocationManager> startManager(double filter = device::kDistanceFilterNone) {
    auto manager = LocationManager::create();
    manager->setDelegate(recorder);
    manager->setDistanceFilter(filter);
    manager->startUpdatingLocation();
    return manager;
  }
  std::shared_ptr<LocationServices> world = LocationServices::shared();
  std::shared_ptr<LocationRecorder> recorder = std::make_shared<LocationRecorder>();
};

TEST_F(LocationManagerTest, FixesArriveOnTheMainLoopWhileUpdatingAndAllowed) {
  world->setAuthorizationStatus(LocationAuthorizationStatus::AuthorizedWhenInUse);
  auto manager = startManager();
  // The returned number is how many managers take the fix; after the stop below it is 0.
  EXPECT_EQ(world->moveTo(39.9, 116.4), 1);
  EXPECT_TRUE(recorder->batches.empty()) << "delivered through the main run loop";
  env.runUntilIdle();
  ASSERT_EQ(recorder->batches.size(), 1u);
  ASSERT_EQ(recorder->batches[0].size(), 1u);
  EXPECT_DOUBLE_EQ(recorder->batches[0][0].latitude, 39.9);
  EXPECT_DOUBLE_EQ(manager->location()->longitude, 116.4);

  manager->stopUpdatingLocation();
  EXPECT_EQ(world->moveTo(31.2, 121.5), 0);
  env.runUntilIdle();
  EXPECT_EQ(recorder->batches.size(), 1u);
}

TEST_F(LocationManagerTest, TheDistanceFilterHoldsBackFixesCloserThanItsDistance) {
  world->setAuthorizationStatus(LocationAuthorizationStatus::AuthorizedAlways);
  auto manager = startManager(100.0);
  EXPECT_EQ(world->moveTo(39.9, 116.4), 1);
  // 0.0005 degrees of latitude is about 56 m, under the filter's 100 m, so no manager takes the
  // fix.
  EXPECT_EQ(world->moveTo(39.9005, 116.4), 0) << "about 56 m away";
  // The distance counts from the last fix taken, 39.9, which gives about 111 m. Counted from the
  // rejected 39.9005 it would be 56 m and be held back again.
  EXPECT_EQ(world->moveTo(39.9010, 116.4), 1) << "about 111 m from the last fix taken";
  env.runUntilIdle();
  EXPECT_EQ(recorder->batches.size(), 2u);
  // One degree along the equator on a sphere of radius 6371 km: 6371000 × π / 180 is about 111195
  // m.
  EXPECT_NEAR(Location::withCoordinate(0, 0).distanceFrom(Location::withCoordinate(0, 1)), 111195,
              1);
}

TEST_F(LocationManagerTest, StartingWithTheKnownPositionDeliversItAtOnce) {
  world->setAuthorizationStatus(LocationAuthorizationStatus::AuthorizedAlways);
  // No manager exists yet, so the service has to remember this position for the one started next.
  world->moveTo(30.0, 120.0);
  auto manager = startManager();
  env.runUntilIdle();
  ASSERT_EQ(recorder->batches.size(), 1u);
  EXPECT_DOUBLE_EQ(recorder->batches[0][0].latitude, 30.0);
}

TEST_F(LocationManagerTest, WithoutPermissionStartingFailsWithDenied) {
  struct Case {
    bool enabled;
    LocationAuthorizationStatus status;
  };
  for (const Case& c : {Case{true, LocationAuthorizationStatus::Denied},
                        Case{true, LocationAuthorizationStatus::Restricted},
                        Case{false, LocationAuthorizationStatus::AuthorizedAlways}}) {
    world->setEnabled(c.enabled);
    world->setAuthorizationStatus(c.status);
    // The recorder is shared by the three rounds, and each expects exactly one error of its own.
    recorder->errors.clear();
    auto manager = startManager();
    EXPECT_EQ(world->moveTo(39.9, 116.4), 0);
    env.runUntilIdle();
    EXPECT_EQ(recorder->errors, std::vector<int>{device::kLocationErrorDenied});
    EXPECT_TRUE(recorder->batches.empty());
  }
}

TEST_F(LocationManagerTest, ThePromptDecidesAndUpdatingManagersHearTheAnswer) {
  // The position is known before the start but held back while the permission is undecided. Once
  // granted, it arrives without another move.
  world->moveTo(39.9, 116.4);
  auto manager = startManager();
  ASSERT_TRUE(LocationManager::respondsToRequestWhenInUseAuthorization());
  manager->requestWhenInUseAuthorization();
  EXPECT_TRUE(world->isPromptShowing());
  env.runUntilIdle();
  EXPECT_TRUE(recorder->batches.empty()) << "nothing while the person decides";

  world->answerPrompt(true);
  EXPECT_EQ(LocationManager::authorizationStatus(),
            LocationAuthorizationStatus::AuthorizedWhenInUse);
  env.runUntilIdle();
  EXPECT_EQ(recorder->batches.size(), 1u);
  EXPECT_EQ(world->authorizationRequests(), 1);
}

TEST_F(LocationManagerTest, RefusingThePromptFailsUpdatingManagers) {
  // With the answer set in advance, the request settles by itself and answerPrompt is not needed.
  // The manager is already updating, so it hears the refusal as an error.
  world->setPromptAnswer(false);
  auto manager = startManager();
  manager->requestWhenInUseAuthorization();
  env.runUntilIdle();
  EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatus::Denied);
  EXPECT_EQ(recorder->errors, std::vector<int>{device::kLocationErrorDenied});
}

TEST_F(LocationManagerTest, OlderSystemsAskOnStartAndDeliverOneFixAtATime) {
  // This version has no separate request call, so starting shows the prompt, and a yes grants
  // AuthorizedAlways where the request above gave AuthorizedWhenInUse.
  ui::Device::current().systemVersion = "5.1";
  EXPECT_FALSE(LocationManager::respondsToRequestWhenInUseAuthorization());
  auto manager = startManager();
  EXPECT_TRUE(world->isPromptShowing());
  world->answerPrompt(true);
  EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatus::AuthorizedAlways);
  world->moveTo(39.9, 116.4);
  env.runUntilIdle();
  world->moveTo(31.2, 121.5);
  env.runUntilIdle();
  EXPECT_TRUE(recorder->batches.empty());
  ASSERT_EQ(recorder->single.size(), 2u);
  // The first fix has no predecessor; the second, 31.2, comes paired with 39.9.
  EXPECT_FALSE(recorder->single[0].second.has_value());
  EXPECT_DOUBLE_EQ(recorder->single[1].first.latitude, 31.2);
  EXPECT_DOUBLE_EQ(recorder->single[1].second->latitude, 39.9);
}

TEST_F(LocationManagerTest, FailuresReachUpdatingManagers) {
  world->setAuthorizationStatus(LocationAuthorizationStatus::AuthorizedAlways);
  auto manager = startManager();
  // As with moveTo, the result counts the managers reached, here the one updating.
  EXPECT_EQ(world->failWithError(device::kLocationErrorLocationUnknown), 1);
  env.runUntilIdle();
  EXPECT_EQ(recorder->errors, std::vector<int>{device::kLocationErrorLocationUnknown});
}

TEST_F(LocationManagerTest, GeocodingIsAnsweredLaterOnTheMainLoopEvenWithoutTheGeocoder) {
  std::vector<std::vector<Placemark>> answers;
  std::vector<int> errors;
  // Writes to local vectors by reference, so the loop must deliver both answers before this test
  // returns. An error takes precedence over the placemarks.
  auto handler = [&](const std::vector<Placemark>& placemarks,
                     const std::optional<LocationError>& error) {
    if (error)
      errors.push_back(error->code);
    else
      answers.push_back(placemarks);
  };
  device::Geocoder::create()->reverseGeocodeLocation(Location::withCoordinate(1, 2), handler);
  device::Geocoder::create()->reverseGeocodeLocation(Location::withCoordinate(3, 4), handler);
  // Requests are numbered from 0 in the order made, so index 1 is the one at latitude 3.
  ASSERT_EQ(world->pendingGeocodes(), 2u);
  EXPECT_DOUBLE_EQ(world->pendingGeocodeLocation(1)->latitude, 3);

  Placemark p;
  p.name = "天安门";
  // The later request is answered first, while index 0 still names the earlier one. With both
  // settled nothing is pending, so the third call returns false.
  EXPECT_TRUE(world->answerGeocode(1, {p}));
  EXPECT_TRUE(world->failGeocode(0, device::kGeocodeErrorFoundNoResult));
  EXPECT_FALSE(world->answerGeocode(0, {}));
  EXPECT_TRUE(answers.empty());
  env.runUntilIdle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0][0].name, "天安门");
  EXPECT_EQ(errors, std::vector<int>{device::kGeocodeErrorFoundNoResult});
}

TEST_F(LocationManagerTest, AServiceGivenItsAnswerAnswersNewRequestsByItselfWithTheirLocation) {
  // Made before an answer is set, so this request stays pending: the answer applies to new
  // requests only.
  device::Geocoder::create()->reverseGeocodeLocation(Location::withCoordinate(1, 2), {});
  Placemark city;
  city.locality = "上海市";
  world->setGeocodeAnswer(std::vector<Placemark>{city});
  std::vector<Placemark> answered;
  device::Geocoder::create()->reverseGeocodeLocation(
      Location::withCoordinate(31.2, 121.5),
      [&](const std::vector<Placemark>& placemarks, const std::optional<LocationError>& error) {
        EXPECT_FALSE(error);
        answered = placemarks;
      });
  EXPECT_EQ(world->pendingGeocodes(), 1u);  // the earlier request still waits
  EXPECT_TRUE(answered.empty());            // the answer comes on the main loop
  env.runUntilIdle();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].locality, "上海市");
  // The placemark was set up with a locality alone; the coordinates come from the request it
  // answers.
  EXPECT_DOUBLE_EQ(answered[0].location.latitude, 31.2);
  EXPECT_DOUBLE_EQ(answered[0].location.longitude, 121.5);

  // Clearing the answer makes new requests wait again, so this one joins the first and two are
  // pending.
  world->setGeocodeAnswer(std::nullopt);
  device::Geocoder::create()->reverseGeocodeLocation(Location::withCoordinate(3, 4), {});
  EXPECT_EQ(world->pendingGeocodes(), 2u);
}

TEST_F(LocationManagerTest, ThePlacemarkAddressDictionaryHoldsThePartsPresent) {
  Placemark p;
  p.name = "天安门广场";
  p.thoroughfare = "长安街";
  p.locality = "北京市";
  p.subLocality = "东城区";
  p.administrativeArea = "北京市";
  p.postalCode = "100006";
  p.country = "中国";
  p.isoCountryCode = "CN";
  p.formattedAddressLines = {"中国", "北京市东城区长安街"};
  const platform::Value d = p.addressDictionary();
  // The keys differ from the field names: City comes from locality, State from administrativeArea
  // and ZIP from postalCode.
  EXPECT_EQ(platform::stringOf(d, "City"), "北京市");
  EXPECT_EQ(platform::stringOf(d, "State"), "北京市");
  EXPECT_EQ(platform::stringOf(d, "SubLocality"), "东城区");
  EXPECT_EQ(platform::stringOf(d, "Thoroughfare"), "长安街");
  EXPECT_EQ(platform::stringOf(d, "ZIP"), "100006");
  EXPECT_EQ(platform::stringOf(d, "CountryCode"), "CN");
  EXPECT_EQ(d["FormattedAddressLines"].size(), 2u);
  // A part that was not filled in has no key at all, and neither does an empty list of address
  // lines.
  EXPECT_FALSE(platform::has(d, "SubThoroughfare"));

  EXPECT_FALSE(platform::has(Placemark{}.addressDictionary(), "FormattedAddressLines"));
}

}  // namespace
