/*
 * Turns position callbacks into the texts that requests and screens read. Each fix is converted to
 * GCJ-02, its coordinates are stored at once, and a numbered reverse-geocoding request follows
 * whose answer fills in the address texts later. One mutex guards all the texts and both fix
 * counters. Permission checks stand apart from this path and show an alert when locating is
 * refused.
 */
#include "app/device/nv_location.h"

#include <cmath>
#include <cstdlib>

#include "app/screens/msg_help.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSemiMajorAxis = 6378245.0;
constexpr double kEccentricitySquared = 0.006693421622965943;
// kSemiMajorAxis * (1 - kEccentricitySquared), as the grid defines it.
constexpr double kMeridianFactor = 6335552.717000426;

// A name shorter than this goes after the address in round brackets.
constexpr std::size_t kShortNameLength = 10;

// Function-local static, so the holder is built on first use; sharedNVLocation and the request
// hook must go through the same one.
platform::Singleton<NVLocation>& instance() {
  static platform::Singleton<NVLocation> s;
  return s;
}

// sqrt of the whole-number part of |x|, x truncated to a 32-bit integer.
double sqrtWholeAbs(double x) {
  // Truncation comes before the absolute value: -11.6 becomes -11 and gives sqrt(11).
  const std::int32_t whole = static_cast<std::int32_t>(x);
  return std::sqrt(static_cast<double>(std::abs(whole)));
}

}  // namespace

std::shared_ptr<NVLocation> NVLocation::sharedNVLocation() {
  return instance().get([] {
    auto location = std::make_shared<NVLocation>();
    // Must follow make_shared: inside the constructor weak_from_this() would still be empty and
    // the manager would get no delegate.
    location->start();
    return location;
  });
}

void NVLocation::installServices() {
  ShellServices services;
  services.location = [] {
    // Only looks for an existing instance, so sending a request does not start locating. The
    // fallback texts equal the member initialisers and have to change together with them.
    if (auto location = instance().peek()) return location->locationTexts();
    return LocationTexts{"0.0", "0.0", "", "|||"};
  };
  installShellServices(services);
}

NVLocation::NVLocation() : locationManager_(device::LocationManager::create()) {
  locationManager_->setDesiredAccuracy(device::kLocationAccuracyHundredMeters);
  locationManager_->setDistanceFilter(100.0);
}

NVLocation::~NVLocation() { locationManager_->stopUpdatingLocation(); }

void NVLocation::start() {
  locationManager_->setDelegate(weak_from_this());
  // Systems that lack the when-in-use request skip it and go straight to updating.
  if (device::LocationManager::respondsToRequestWhenInUseAuthorization()) {
    locationManager_->requestWhenInUseAuthorization();
  }
  locationManager_->startUpdatingLocation();
}

// This getter and the four like it return a copy made under the lock, so the caller's text cannot
// change when the next fix arrives.
std::string NVLocation::latitudeStr() const {
  std::lock_guard lock(mutex_);
  return latitudeStr_;
}

std::string NVLocation::longitudeStr() const {
  std::lock_guard lock(mutex_);
  return longitudeStr_;
}

std::string NVLocation::address() const {
  std::lock_guard lock(mutex_);
  return address_;
}

std::string NVLocation::postalCode() const {
  std::lock_guard lock(mutex_);
  return postalCode_;
}

std::string NVLocation::cityName() const {
  std::lock_guard lock(mutex_);
  return cityName_;
}

// One lock for all four texts, so a request cannot mix two updates as separate getter calls could.
// Calling those getters here would lock the non-recursive mutex twice.
LocationTexts NVLocation::locationTexts() const {
  std::lock_guard lock(mutex_);
  return LocationTexts{latitudeStr_, longitudeStr_, address_, postalCode_};
}

// ---- Permission and position checks ----

bool NVLocation::locateEnableIOS8Later() {
  const auto status = device::LocationManager::authorizationStatus();
  return device::LocationManager::locationServicesEnabled() &&
         (status == device::LocationAuthorizationStatus::AuthorizedAlways ||
          status == device::LocationAuthorizationStatus::AuthorizedWhenInUse);
}

// The when-in-use status came with iOS 8, so earlier systems have a single granting status to
// test.
bool NVLocation::locateEnableIOS8Before() {
  return device::LocationManager::locationServicesEnabled() &&
         device::LocationManager::authorizationStatus() ==
             device::LocationAuthorizationStatus::AuthorizedAlways;
}

void NVLocation::showSettingsAlert() {
  // Reached from locateEnable and from a denied-permission error, so both tell the user the same
  // path through the settings.
  const std::string name = platform::Bundle::main()->displayName();
  MsgHelp::alertTitle(platform::format("请打开该%@的定位服务", name),
                      platform::format("位于：【设置】-【隐私】-【定位服务】-【%@】", name));
}

bool NVLocation::locateEnable() const {
  const bool enabled = ui::Device::current().systemVersionNumber() >= 8.0
                           ? locateEnableIOS8Later()
                           : locateEnableIOS8Before();
  if (!enabled) showSettingsAlert();
  return enabled;
}

// Permission is tested first because locateEnable shows its own alert; the user then sees one
// alert, not two.
bool NVLocation::located() const {
  if (!locateEnable()) return false;
  const LocationTexts texts = locationTexts();
  // The initial "0.0" parses to 0 and so reads as no fix yet. Both coordinates must differ from
  // zero.
  if (platform::text::doubleValue(texts.latitude) != 0 &&
      platform::text::doubleValue(texts.longitude) != 0) {
    return true;
  }
  MsgHelp::alertTitle("提示", "正在定位，请稍后重试!");
  return false;
}

// ---- WGS-84 to GCJ-02 ----

bool NVLocation::outOfChina(const device::Location& location) {
  // A rectangle test with the edges counted as inside: latitude 35.7, longitude 139.7 is outside
  // on longitude alone.
  const double lat = location.latitude, lon = location.longitude;
  return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

// Takes offsets in degrees from longitude 105 and latitude 35 and returns a northward shift in
// metres, which transformToMars turns into degrees. At (0, 0) the sines and products vanish,
// leaving -100.
double NVLocation::transformLatWithX(double x, double y) {
  double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * sqrtWholeAbs(x);
  ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  ret += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
  ret += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
  return ret;
}

// The eastward counterpart, with the same inputs and unit; at (0, 0) it gives 300.
double NVLocation::transformLonWithX(double x, double y) {
  double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * sqrtWholeAbs(x);
  ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  ret += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
  ret += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
  return ret;
}

device::Location NVLocation::transformToMars(const device::Location& location) {
  // Besides leaving foreign points alone, this bounds the latitude, so cos(radLat) below cannot
  // come near zero.
  if (outOfChina(location)) return location;
  const double lat = location.latitude, lon = location.longitude;
  const double x = lon - 105.0, y = lat - 35.0;
  double dLat = transformLatWithX(x, y);
  double dLon = transformLonWithX(x, y);
  const double radLat = lat / 180.0 * kPi;
  double magic = std::sin(radLat);
  magic = 1 - kEccentricitySquared * magic * magic;
  const double sqrtMagic = std::sqrt(magic);
  // Metres become degrees by way of the ellipsoid's radius of curvature along the meridian, here
  // about 110.9 km to a degree at latitude 35. A shift of -100 m there is about -0.0009 degrees.
  dLat = (dLat * 180.0) / ((kMeridianFactor / (magic * sqrtMagic)) * kPi);
  // A degree of longitude shrinks with cos(latitude): at latitude 35 it is about 91.3 km, so 300 m
  // gives about 0.0033 degrees.
  dLon = (dLon * 180.0) / ((kSemiMajorAxis / sqrtMagic) * std::cos(radLat) * kPi);
  return device::Location::withCoordinate(lat + dLat, lon + dLon);
}

// ---- Fixes and placemarks ----

void NVLocation::locationManagerDidUpdateLocations(device::LocationManager&,
                                                   const std::vector<device::Location>& locations) {
  // One fix is taken per batch, the first; an empty batch changes nothing.
  if (!locations.empty()) didGetNewLocation(locations.front());
}

void NVLocation::locationManagerDidUpdateToLocationFromLocation(
    device::LocationManager&, const device::Location& newLocation,
    const std::optional<device::Location>&) {
  didGetNewLocation(newLocation);
}

void NVLocation::locationManagerDidFailWithError(device::LocationManager&,
                                                 const device::LocationError& error) {
  // Only a refused permission is told; an unknown position passes.
  if (error.code == device::kLocationErrorDenied) showSettingsAlert();
}

// Coordinates are published before the address is known, so until the geocoder answers, readers
// get the new position with the previous address.
void NVLocation::didGetNewLocation(const device::Location& location) {
  const device::Location mars = transformToMars(location);
  std::uint64_t fix;
  {
    std::lock_guard lock(mutex_);
    latitudeStr_ = platform::format("%lf", mars.latitude);
    longitudeStr_ = platform::format("%lf", mars.longitude);
    // Numbers start at 1, so the first answer passes the comparison with the initial addressFix_
    // of 0.
    fix = ++fixes_;
  }
  // Weak, so that a pending request does not keep the service alive. A failed or empty answer
  // leaves the earlier address texts in place.
  std::weak_ptr<NVLocation> weak = weak_from_this();
  device::Geocoder::create()->reverseGeocodeLocation(
      mars, [weak, fix](const std::vector<device::Placemark>& placemarks,
                        const std::optional<device::LocationError>& error) {
        auto self = weak.lock();
        if (!self || error || placemarks.empty()) return;
        self->didReverseGeocode(fix, placemarks);
      });
}

void NVLocation::didReverseGeocode(std::uint64_t fix,
                                   const std::vector<device::Placemark>& placemarks) {
  // Relies on a non-empty list, which the geocoding callback has checked.
  const device::Placemark& placemark = placemarks.back();
  const platform::Value dictionary = placemark.addressDictionary();

  std::string address;
  // A missing key, a value that is not an array or an empty array leaves the address empty.
  if (const platform::Value* lines = platform::member(dictionary, "FormattedAddressLines");
      lines && lines->is_array() && !lines->empty()) {
    address = platform::asString(lines->back());
  }
  const std::string name = placemark.name.value_or("");
  // The length is counted in UTF-16 units: a name of 9 is appended, one of 10 is not.
  if (platform::text::utf16Length(name) < kShortNameLength) {
    address = platform::format("%@(%@)", address, name);
  }

  const std::string state = platform::stringOf(dictionary, "State");
  const std::string city = platform::stringOf(dictionary, "City");
  // Absent parts keep their slot, so positions stay fixed: state A, city B, no sublocality and
  // code 100 give "A|B||100".
  const std::string postalCode =
      platform::format("%@|%@|%@|%@", state, city, placemark.subLocality.value_or(""),
                       placemark.postalCode.value_or(""));
  const std::string cityName = city.empty() ? state : city;

  // Locked only after the texts are built, so readers wait just for the assignments. If fix 2 is
  // answered before fix 1, the late answer finds addressFix_ at 2 and is dropped.
  std::lock_guard lock(mutex_);
  // Answers may come in any order; an answer about an earlier fix than the
  // one the address already comes from is stale.
  if (fix <= addressFix_) return;
  addressFix_ = fix;
  address_ = address;
  postalCode_ = postalCode;
  cityName_ = cityName;
}

void NVLocation::showPlaceMarks(const std::vector<device::Placemark>& placemarks) {
  // Returns early to spare the formatting when debug logging is off.
  if (!platform::logEnabled(platform::LogLevel::Debug)) return;
  for (std::size_t i = 0; i < placemarks.size(); ++i) {
    const device::Placemark& p = placemarks[i];
    std::string line = platform::format(
        "placemark %d/%d: name=%@ thoroughfare=%@ subThoroughfare=%@ locality=%@ "
        "subLocality=%@ administrativeArea=%@ subAdministrativeArea=%@ postalCode=%@ "
        "country=%@ isoCountryCode=%@",
        static_cast<int>(i + 1), static_cast<int>(placemarks.size()), p.name, p.thoroughfare,
        p.subThoroughfare, p.locality, p.subLocality, p.administrativeArea,
        p.subAdministrativeArea, p.postalCode, p.country, p.isoCountryCode);
    line += platform::format(" location=%lf,%lf lines=", p.location.latitude, p.location.longitude);
    line += platform::text::join(p.formattedAddressLines, " / ");
    platform::logMessage(platform::LogLevel::Debug, "NVLocation", line);
  }
}
