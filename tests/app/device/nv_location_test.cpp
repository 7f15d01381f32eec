/*
 * Tests the location service: fixes from a simulated world go in, and coordinate, address, postal
 * and city texts come out. A fix is converted to the mainland grid and its coordinate texts change
 * at once, while the address texts wait until the test answers the geocoding request the fix left
 * pending. Permission checks and errors surface as alerts, which a test has to tap away before the
 * next one can be judged. The simulated world is shared state, so permission, system version and
 * bundle name are set before the call that reads them. The last tests cover the texts handed to
 * server requests, including reads from another thread, and the logging of placemarks.
 */
#include "app/device/nv_location.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/device.h"
#include "server/shell_services.h"
#include "tests/support/orin_test.h"

namespace {

using device::Location;
using device::LocationAuthorizationStatus;
using device::LocationServices;
using device::Placemark;

// A full address in which only the place name varies. The sub-thoroughfare, the sub-administrative
// area and the ISO country code stay unset, which the logging test relies on.
Placemark beijing(std::optional<std::string> name) {
  Placemark p;
  p.name = std::move(name);
  p.administrativeArea = "北京市";
  p.locality = "北京市";
  p.subLocality = "东城区";
  p.thoroughfare = "东长安街";
  p.postalCode = "100006";
  p.country = "中国";
  p.formattedAddressLines = {"中国", "北京市东城区东长安街"};
  return p;
}

class NVLocationTest : public OrinTest {
 protected:
  // Permission has to be in place before a test first asks for the service, since creating it
  // starts locating and a refusal would raise an alert.
  void SetUp() override {
    world->setAuthorizationStatus(LocationAuthorizationStatus::AuthorizedWhenInUse);
  }

  // A bundle whose display name is "钱包".
  void useNamedBundle() {
    const std::string root = platform::pathJoin(env.dataRoot(), "bundle");
    ASSERT_TRUE(platform::createDirectories(root));
    ASSERT_TRUE(platform::plist::writeFile(platform::pathJoin(root, "Info.plist"),
                                           {{"CFBundleDisplayName", "钱包"}}));
    // The settings alert quotes the bundle's display name, so tests that check its text must call
    // this before the alert is raised.
    platform::Bundle::setMainBundleRoot(root);
  }

  // The one alert up: its title and message; tapped away.
  std::pair<std::string, std::string> takeAlert() {
    // Uses EXPECT checks and an early return because the ASSERT macros only work in functions
    // returning void. With no alert or several, the test fails and gets a pair of empty strings
    // instead of an out-of-range access.
    auto alerts = ui::AlertView::visibleAlerts();
    EXPECT_EQ(alerts.size(), 1u);
    if (alerts.size() != 1) return {};
    std::pair<std::string, std::string> shown{alerts[0]->title(), alerts[0]->message()};
    EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "知道了");
    alerts[0]->tapButton(0);
    env.runUntilIdle();
    return shown;
  }

  // A fix that reaches the service, with its geocoding request.
  void fix(double latitude, double longitude) {
    // Running the loop delivers the position to the service, which then asks for an address. That
    // request stays pending until the test answers or fails it, so coordinates can be checked
    // ahead of the address.
    world->moveTo(latitude, longitude);
    env.runUntilIdle();
  }

  std::shared_ptr<LocationServices> world = LocationServices::shared();
};

TEST_F(NVLocationTest, StartsLocatingWithHundredMetreSettingsAndInitialTexts) {
  // The first call creates the service and starts it; the second must return the same object.
  auto location = NVLocation::sharedNVLocation();
  EXPECT_EQ(location, NVLocation::sharedNVLocation());
  const auto& manager = location->locationManager();
  EXPECT_EQ(manager->delegate(), location);
  EXPECT_EQ(manager->desiredAccuracy(), device::kLocationAccuracyHundredMeters);
  EXPECT_EQ(manager->distanceFilter(), 100.0);
  EXPECT_TRUE(manager->isUpdatingLocation());
  EXPECT_EQ(world->authorizationRequests(), 1) << "when-in-use asked for from system 8";

  EXPECT_EQ(location->latitudeStr(), "0.0");
  EXPECT_EQ(location->longitudeStr(), "0.0");
  EXPECT_EQ(location->address(), "");
  EXPECT_EQ(location->postalCode(), "|||");
  EXPECT_EQ(location->cityName(), "");

  // Permission is granted here, so the refusal comes from the missing fix alone and the alert asks
  // the user to retry.
  EXPECT_FALSE(location->located());
  EXPECT_EQ(takeAlert(), std::make_pair(std::string("提示"), std::string("正在定位，请稍后重试!")));
}

TEST_F(NVLocationTest, ConvertsToTheMainlandGridInsideChinaOnly) {
  struct Case {
    double lat, lon;
    const char* latitude;
    const char* longitude;
  };
  // Beijing moves by about 0.0014 degrees north and 0.0062 degrees east. The last two rows lie
  // just 0.0001 degrees beyond the western limit of 72.004 and the northern limit of 55.8271, so
  // they show that the box ends there.
  const Case cases[] = {
      {39.9, 116.4, "39.901403", "116.406243"},     // Beijing
      {48.8566, 2.3522, "48.856600", "2.352200"},   // Paris: outside, unchanged
      {35.0, 72.0039, "35.000000", "72.003900"},    // just west of the box
      {55.8272, 120.0, "55.827200", "120.000000"},  // just north of the box
  };
  for (const Case& c : cases) {
    const Location out = NVLocation::transformToMars(Location::withCoordinate(c.lat, c.lon));
    EXPECT_EQ(platform::format("%lf", out.latitude), c.latitude) << c.lat << "," << c.lon;
    EXPECT_EQ(platform::format("%lf", out.longitude), c.longitude) << c.lat << "," << c.lon;
  }
  // The bounds themselves are inside and converted.
  for (const Location& edge :
       {Location::withCoordinate(35.0, 72.004), Location::withCoordinate(55.8271, 120.0)}) {
    EXPECT_FALSE(NVLocation::outOfChina(edge));
    const Location out = NVLocation::transformToMars(edge);
    // Both coordinates must move, as an edge point treated as outside would come back unchanged.
    EXPECT_NE(out.latitude, edge.latitude);
    EXPECT_NE(out.longitude, edge.longitude);
  }
}

TEST_F(NVLocationTest, AFixSetsTheConvertedCoordinatesAndGeocodesTheConvertedPoint) {
  auto location = NVLocation::sharedNVLocation();
  fix(39.9, 116.4);
  EXPECT_EQ(location->latitudeStr(), "39.901403");
  EXPECT_EQ(location->longitudeStr(), "116.406243");
  EXPECT_EQ(location->postalCode(), "|||") << "the address waits for the geocoder";
  ASSERT_EQ(world->pendingGeocodes(), 1u);
  // Asking about the raw point 39.9 would look up a place that does not match the coordinates the
  // service reports.
  EXPECT_EQ(platform::format("%lf", world->pendingGeocodeLocation(0)->latitude), "39.901403");

  // Several placemarks: the last one counts.
  Placemark other = beijing("别处");
  other.formattedAddressLines = {"别处"};
  // The other place goes first, so code that took the first placemark would report its address
  // line instead.
  world->answerGeocode(0, {other, beijing("天安门")});
  env.runUntilIdle();
  EXPECT_EQ(location->address(), "北京市东城区东长安街(天安门)");
  EXPECT_EQ(location->postalCode(), "北京市|北京市|东城区|100006");
  EXPECT_EQ(location->cityName(), "北京市");
  EXPECT_TRUE(location->located());
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

TEST_F(NVLocationTest, OnlyAPlaceNameShorterThanTenCharactersIsAppended) {
  struct Case {
    std::optional<std::string> name;
    const char* address;
  };
  // The limit counts characters, not bytes: the nine Chinese characters of the first row take 27
  // bytes in UTF-8 and are still appended, just like the nine Latin letters of the third.
  const Case cases[] = {
      {"天安门广场东侧入口", "北京市东城区东长安街(天安门广场东侧入口)"},  // 9 characters
      {"天安门广场东侧入口处", "北京市东城区东长安街"},                    // 10 characters
      {"ABCDEFGHI", "北京市东城区东长安街(ABCDEFGHI)"},
      {std::nullopt, "北京市东城区东长安街()"},  // an absent name counts as empty
  };
  auto location = NVLocation::sharedNVLocation();
  double lat = 39.9;
  for (const Case& c : cases) {
    // Each step of 0.01 degrees is roughly 1.1 km, well beyond the 100 metre distance filter, so
    // every case is a new position with its own geocoding request.
    fix(lat += 0.01, 116.4);
    ASSERT_EQ(world->pendingGeocodes(), 1u);
    world->answerGeocode(0, {beijing(c.name)});
    env.runUntilIdle();
    EXPECT_EQ(location->address(), c.address);
  }
}

TEST_F(NVLocationTest, APlacemarkWithoutCityLeavesTheSecondFieldEmptyAndNamesTheState) {
  auto location = NVLocation::sharedNVLocation();
  fix(31.2, 121.5);
  Placemark p = beijing("外滩");
  p.administrativeArea = "上海市";
  // With the city missing, its place between the separators stays empty so the later fields keep
  // their positions, and the city name falls back to the administrative area.
  p.locality.reset();
  p.subLocality.reset();
  p.postalCode.reset();
  p.formattedAddressLines.clear();
  world->answerGeocode(0, {p});
  env.runUntilIdle();
  EXPECT_EQ(location->postalCode(), "上海市|||");
  EXPECT_EQ(location->cityName(), "上海市");
  // With no address lines, only the bracketed place name is left.
  EXPECT_EQ(location->address(), "(外滩)");

  // Only the city is missing now, so the empty field sits between two filled ones: state, nothing,
  // district, postal code.
  fix(31.3, 121.5);
  p.subLocality = "黄浦区";
  p.postalCode = "200002";
  world->answerGeocode(0, {p});
  env.runUntilIdle();
  EXPECT_EQ(location->postalCode(), "上海市||黄浦区|200002");
}

TEST_F(NVLocationTest, AFailedOrEmptyGeocodingChangesNothing) {
  auto location = NVLocation::sharedNVLocation();
  fix(39.9, 116.4);
  // Puts a good address in place first, so the test can tell a kept address from one that was
  // never set.
  world->answerGeocode(0, {beijing("天安门")});
  env.runUntilIdle();
  fix(31.2, 121.5);
  fix(30.2, 120.1);
  ASSERT_EQ(world->pendingGeocodes(), 2u);
  world->answerGeocode(0, {});
  // Index 0 again, because answering a request removes it and the newer one moves to the front.
  // One request thus gets an empty answer and the other an error.
  world->failGeocode(0, device::kGeocodeErrorFoundNoResult);
  env.runUntilIdle();
  EXPECT_EQ(location->address(), "北京市东城区东长安街(天安门)");
  EXPECT_EQ(location->cityName(), "北京市");
  // The coordinates follow the newer fixes even though the address still describes the first one.
  EXPECT_NE(location->latitudeStr(), "39.901403");
}

TEST_F(NVLocationTest, ALateAnswerAboutAnEarlierFixDoesNotReplaceANewerAddress) {
  auto location = NVLocation::sharedNVLocation();
  fix(39.9, 116.4);  // Beijing
  fix(31.2, 121.5);  // Shanghai
  ASSERT_EQ(world->pendingGeocodes(), 2u);
  Placemark shanghai = beijing("外滩");
  shanghai.administrativeArea = shanghai.locality = "上海市";
  shanghai.formattedAddressLines = {"上海市黄浦区中山东一路"};
  // Index 1 is the newer request. Answering it first leaves the Beijing request at index 0, whose
  // answer then arrives out of order and must be dropped.
  world->answerGeocode(1, {shanghai});
  env.runUntilIdle();
  world->answerGeocode(0, {beijing("天安门")});
  env.runUntilIdle();
  EXPECT_EQ(location->address(), "上海市黄浦区中山东一路(外滩)");
  EXPECT_EQ(location->cityName(), "上海市");
}

TEST_F(NVLocationTest, OlderSystemsDeliverSingleFixesThatAreHandledTheSame) {
  ui::Device::current().systemVersion = "5.1";
  // Starts with the question still open and a user who will agree, so creating the service has to
  // bring up the prompt itself. On this version, agreeing gives the always status.
  world->setAuthorizationStatus(LocationAuthorizationStatus::NotDetermined);
  world->setPromptAnswer(true);
  auto location = NVLocation::sharedNVLocation();
  EXPECT_EQ(device::LocationManager::authorizationStatus(),
            LocationAuthorizationStatus::AuthorizedAlways);
  fix(39.9, 116.4);
  EXPECT_EQ(location->latitudeStr(), "39.901403");
  EXPECT_EQ(location->longitudeStr(), "116.406243");
}

TEST_F(NVLocationTest, LocateEnableFollowsTheSystemsPermissionRules) {
  useNamedBundle();
  struct Case {
    const char* system;
    bool enabled;
    LocationAuthorizationStatus status;
    bool allowed;
  };
  // From system 8 both authorized statuses are enough, while on 7.1 only the always status is.
  // Location services switched off as a whole refuse even an authorized app.
  const Case cases[] = {
      {"8.0", true, LocationAuthorizationStatus::AuthorizedWhenInUse, true},
      {"8.0", true, LocationAuthorizationStatus::AuthorizedAlways, true},
      {"9.3", true, LocationAuthorizationStatus::Denied, false},
      {"8.0", true, LocationAuthorizationStatus::Restricted, false},
      {"8.0", true, LocationAuthorizationStatus::NotDetermined, false},
      {"8.0", false, LocationAuthorizationStatus::AuthorizedAlways, false},
      {"7.1", true, LocationAuthorizationStatus::AuthorizedAlways, true},
      {"7.1", true, LocationAuthorizationStatus::AuthorizedWhenInUse, false},
      {"7.1", false, LocationAuthorizationStatus::AuthorizedAlways, false},
  };
  // Created while permission is still granted, so that starting it adds no alert to those counted
  // in the loop.
  auto location = NVLocation::sharedNVLocation();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system) + " status " + std::to_string(static_cast<int>(c.status)));
    ui::Device::current().systemVersion = c.system;
    world->setEnabled(c.enabled);
    world->setAuthorizationStatus(c.status);
    EXPECT_EQ(location->locateEnable(), c.allowed);
    if (c.allowed) {
      EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    } else {
      // The check raises the alert itself when it refuses. Tapping it away here lets the next case
      // again expect exactly one.
      EXPECT_EQ(takeAlert(),
                std::make_pair(std::string("请打开该钱包的定位服务"),
                               std::string("位于：【设置】-【隐私】-【定位服务】-【钱包】")));
    }
  }
}

TEST_F(NVLocationTest, LocatedWithoutPermissionShowsOnlyTheSettingsAlert) {
  useNamedBundle();
  auto location = NVLocation::sharedNVLocation();
  // A valid fix comes first, so the refusal below can only be due to the withdrawn permission.
  fix(39.9, 116.4);
  world->setAuthorizationStatus(LocationAuthorizationStatus::Denied);
  EXPECT_FALSE(location->located());
  EXPECT_EQ(takeAlert().first, "请打开该钱包的定位服务");
  // The permission check has to end the call; going on to the position check could stack the retry
  // alert on top.
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

TEST_F(NVLocationTest, AZeroLongitudeCountsAsNoPosition) {
  auto location = NVLocation::sharedNVLocation();
  fix(51.4779, 0.0);  // Greenwich: outside the box, kept as it is
  // The text is "0.000000" and not the initial "0.0", so the position check cannot merely compare
  // with the initial text.
  EXPECT_EQ(location->longitudeStr(), "0.000000");
  EXPECT_FALSE(location->located());
  EXPECT_EQ(takeAlert().second, "正在定位，请稍后重试!");
}

TEST_F(NVLocationTest, OnlyADeniedErrorShowsTheSettingsAlert) {
  useNamedBundle();
  auto location = NVLocation::sharedNVLocation();
  fix(39.9, 116.4);
  // These errors can pass by themselves, so the user is not sent to the settings for them.
  for (int code : {device::kLocationErrorLocationUnknown, device::kLocationErrorNetwork}) {
    world->failWithError(code);
    env.runUntilIdle();
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << code;
  }
  // An error leaves the last known coordinates in place.
  EXPECT_EQ(location->latitudeStr(), "39.901403");
  world->failWithError(device::kLocationErrorDenied);
  env.runUntilIdle();
  EXPECT_EQ(takeAlert().second, "位于：【设置】-【隐私】-【定位服务】-【钱包】");
}

TEST_F(NVLocationTest, StartingWithoutPermissionShowsTheSettingsAlert) {
  useNamedBundle();
  // Set before the first call below, because the service checks permission as it starts.
  world->setAuthorizationStatus(LocationAuthorizationStatus::Denied);
  NVLocation::sharedNVLocation();
  env.runUntilIdle();
  EXPECT_EQ(takeAlert().first, "请打开该钱包的定位服务");
}

TEST_F(NVLocationTest, RequestsCarryTheTextsOnceInstalled) {
  // Installed before the service exists, so a request made this early has to get the initial texts
  // and must not fail.
  NVLocation::installServices();
  auto texts = shellServices().location();
  EXPECT_EQ(texts.latitude, "0.0") << "no service yet: the initial texts";
  EXPECT_EQ(texts.postalCode, "|||");

  NVLocation::sharedNVLocation();
  fix(39.9, 116.4);
  world->answerGeocode(0, {beijing("天安门")});
  env.runUntilIdle();
  texts = shellServices().location();
  EXPECT_EQ(texts.latitude, "39.901403");
  EXPECT_EQ(texts.longitude, "116.406243");
  EXPECT_EQ(texts.address, "北京市东城区东长安街(天安门)");
  EXPECT_EQ(texts.postalCode, "北京市|北京市|东城区|100006");
}

TEST_F(NVLocationTest, AWorkerReadsWholeTextsWhileTheMainThreadReplacesThem) {
  NVLocation::installServices();
  auto location = NVLocation::sharedNVLocation();
  // Every pair of coordinate texts the fixes below can produce.
  std::set<std::pair<std::string, std::string>> pairs{{"0.0", "0.0"}};
  std::vector<Location> fixes;
  for (int i = 0; i < 60; ++i) {
    // Latitude runs from 48.00 to 48.59 and longitude from 2.00 to 2.59, all outside the converted
    // box, so the expected texts can be formatted straight from the raw values.
    const Location raw = Location::withCoordinate(48.0 + i * 0.01, 2.0 + i * 0.01);  // kept as is
    fixes.push_back(raw);
    pairs.insert({platform::format("%lf", raw.latitude), platform::format("%lf", raw.longitude)});
  }

  std::atomic<bool> done{false};
  std::atomic<int> inconsistent{0};
  // The main thread waits for at least ten reads before stopping the worker; otherwise a worker
  // scheduled late could let the test pass without having read much.
  std::atomic<int> reads{0};
  std::thread worker([&] {
    while (!done.load()) {
      const LocationTexts t = shellServices().location();
      // No two fixes share a latitude or a longitude, so a latitude from one fix beside a
      // longitude from another makes a pair that is not in the set. The set is complete before the
      // thread starts and is only read from then on.
      if (!pairs.count({t.latitude, t.longitude})) ++inconsistent;
      // The address and the postal text are both initial or both filled. Finding just one of them
      // changed means the read fell in the middle of an update.
      if (t.address.empty() != (t.postalCode == "|||")) ++inconsistent;
      ++reads;
    }
  });
  for (const Location& raw : fixes) {
    fix(raw.latitude, raw.longitude);
    Placemark p = beijing("第" + std::to_string(world->pendingGeocodes()) + "处");
    // Answered before the next fix, so one request is pending each time and index 0 is the one
    // just made.
    world->answerGeocode(0, {p});
    env.runUntilIdle();
  }
  while (reads.load() < 10) std::this_thread::yield();
  done = true;
  // The worker uses local variables by reference, so it has to end before they go out of scope and
  // before its count is judged.
  worker.join();
  EXPECT_EQ(inconsistent.load(), 0);
  EXPECT_EQ(location->latitudeStr(), platform::format("%lf", fixes.back().latitude));
}

TEST_F(NVLocationTest, ShowPlaceMarksLogsEveryFieldOfEveryPlacemark) {
  // Raises the level to debug for one scope and restores the earlier level on exit, so later tests
  // do not inherit it.
  struct DebugLogging {
    platform::LogLevel saved = platform::logLevel();
    DebugLogging() { platform::setLogLevel(platform::LogLevel::Debug); }
    ~DebugLogging() { platform::setLogLevel(saved); }
  };
  Placemark square = beijing("天安门");
  square.location = Location::withCoordinate(39.9087, 116.3975);
  // Only the name is set, which shows how absent values are printed: "(null)" for texts, zeros for
  // the location and nothing after "lines=".
  Placemark bare;
  bare.name = "无名";

  std::string logged;
  {
    DebugLogging debug;
    ::testing::internal::CaptureStderr();
    NVLocation::showPlaceMarks({square, bare});
    logged = ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(logged,
            "[debug] NVLocation: placemark 1/2: name=天安门 thoroughfare=东长安街 "
            "subThoroughfare=(null) locality=北京市 subLocality=东城区 administrativeArea=北京市 "
            "subAdministrativeArea=(null) postalCode=100006 country=中国 isoCountryCode=(null) "
            "location=39.908700,116.397500 lines=中国 / 北京市东城区东长安街\n"
            "[debug] NVLocation: placemark 2/2: name=无名 thoroughfare=(null) "
            "subThoroughfare=(null) locality=(null) subLocality=(null) administrativeArea=(null) "
            "subAdministrativeArea=(null) postalCode=(null) country=(null) isoCountryCode=(null) "
            "location=0.000000,0.000000 lines=\n");
}

}  // namespace
