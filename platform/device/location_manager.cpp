/*
 * Simulates location services: one shared LocationServices holds the permission, the current
 * position and the geocoding queue, and LocationManager objects receive fixes and errors from it.
 * A started manager registers itself; a move or a permission decision then goes through the
 * registered managers, and each filters the fix and posts it to the main thread for its delegate.
 * Geocoding requests are answered from a prepared answer or wait in the queue until one is given
 * by index. Manager and services each have a mutex, and neither is held while the other's is
 * taken, which rules out a deadlock between them.
 */
#include "platform/device/location_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"

namespace device {

namespace {

constexpr double kEarthRadius = 6371008.8;  // mean radius, metres
constexpr double kPi = 3.141592653589793;

bool systemFrom(double version) { return ui::Device::current().systemVersionNumber() >= version; }

// What the person's answer to the prompt makes of the permission. Older
// systems know only "authorised" (always).
LocationAuthorizationStatus decided(bool grant) {
  // A grant yields AuthorizedWhenInUse on 8.0 and AuthorizedAlways on 7.1; allowed() accepts both.
  if (!grant) return LocationAuthorizationStatus::Denied;
  return systemFrom(8.0) ? LocationAuthorizationStatus::AuthorizedWhenInUse
                         : LocationAuthorizationStatus::AuthorizedAlways;
}

}  // namespace

// Haversine distance in metres on a sphere. One degree of latitude gives h = sin²(0.5°), and so
// about 111195 m. Longitudes either side of the 180° meridian need no special case: a difference
// of 359° gives the same squared sine as 1°.
double Location::distanceFrom(const Location& other) const {
  const double rad = kPi / 180.0;
  const double lat1 = latitude * rad, lat2 = other.latitude * rad;
  const double dLat = lat2 - lat1;
  const double dLon = (other.longitude - longitude) * rad;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can push the root slightly above 1 for opposite points of the globe, where asin would
  // return NaN.
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// ---- LocationManager ----

std::shared_ptr<LocationManager> LocationManager::create() {
  return std::make_shared<LocationManager>();
}

LocationManager::LocationManager() = default;

// The world holds updating managers weakly; a manager that goes away drops out.
LocationManager::~LocationManager() = default;

bool LocationManager::locationServicesEnabled() { return LocationServices::shared()->enabled(); }

LocationAuthorizationStatus LocationManager::authorizationStatus() {
  return LocationServices::shared()->authorizationStatus();
}

std::shared_ptr<LocationManagerDelegate> LocationManager::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void LocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

double LocationManager::desiredAccuracy() const {
  std::lock_guard lock(mutex_);
  return desiredAccuracy_;
}

void LocationManager::setDesiredAccuracy(double metres) {
  std::lock_guard lock(mutex_);
  desiredAccuracy_ = metres;
}

double LocationManager::distanceFilter() const {
  std::lock_guard lock(mutex_);
  return distanceFilter_;
}

void LocationManager::setDistanceFilter(double metres) {
  std::lock_guard lock(mutex_);
  distanceFilter_ = metres;
}

bool LocationManager::respondsToRequestWhenInUseAuthorization() { return systemFrom(8.0); }

void LocationManager::requestWhenInUseAuthorization() {
  if (!respondsToRequestWhenInUseAuthorization()) return;
  LocationServices::shared()->requestAuthorization();
}

// Needs a manager owned by a shared_ptr, as create() makes it, because shared_from_this() throws
// otherwise. The flag turns a second start into a no-op, which keeps the manager from being
// registered twice and getting each fix twice.
void LocationManager::startUpdatingLocation() {
  {
    std::lock_guard lock(mutex_);
    if (updating_) return;
    updating_ = true;
  }
  auto services = LocationServices::shared();
  // Registration comes before the permission request below. With a prepared answer that request is
  // decided inside the call, and the decision reaches registered managers only.
  services->registerUpdating(shared_from_this());
  const bool enabled = services->enabled();
  const auto status = services->authorizationStatus();
  if (!enabled || status == LocationAuthorizationStatus::Denied ||
      status == LocationAuthorizationStatus::Restricted) {
    // The manager stays updating and registered after this error, so it can still get fixes if
    // access is granted later.
    fail(LocationError{kLocationErrorDenied});
  } else if (status == LocationAuthorizationStatus::NotDetermined) {
    // Older systems ask the person as soon as an application starts locating.
    if (!systemFrom(8.0)) services->requestAuthorization();
  } else if (auto here = services->position()) {
    offer(*here);
  }
}

void LocationManager::stopUpdatingLocation() {
  {
    std::lock_guard lock(mutex_);
    if (!updating_) return;
    // Cleared before unregistering: a fix already queued for the main thread sees the flag in
    // deliver() and is dropped.
    updating_ = false;
  }
  LocationServices::shared()->unregister(this);
}

bool LocationManager::isUpdatingLocation() const {
  std::lock_guard lock(mutex_);
  return updating_;
}

std::optional<Location> LocationManager::location() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

// Takes a fix if it lies far enough from the last one taken. With a filter of 100, positions at 0,
// 60 and 120 m along a line give taken, refused, taken, as 120 is measured from 0. A negative
// filter lets everything through. True means queued for the main thread, not yet delivered.
bool LocationManager::offer(const Location& fix) {
  {
    std::lock_guard lock(mutex_);
    if (!updating_) return false;
    if (taken_ && distanceFilter_ >= 0 && fix.distanceFrom(*taken_) < distanceFilter_) return false;
    // The filter compares with taken_, not delivered_, which lags behind until the main thread
    // runs; two quick moves would otherwise be measured from an outdated point.
    taken_ = fix;
  }
  std::weak_ptr<LocationManager> weak = weak_from_this();
  platform::performOnMain([weak, fix] {
    if (auto self = weak.lock()) self->deliver(fix);
  });
  return true;
}

// Runs on the main thread, maybe after a stop, hence the second look at updating_. The fix is
// stored even without a delegate, so location() still reports it. The delegate is called after the
// lock is released and may therefore stop the manager or read its location.
void LocationManager::deliver(const Location& fix) {
  std::optional<Location> previous;
  std::shared_ptr<LocationManagerDelegate> d;
  {
    std::lock_guard lock(mutex_);
    if (!updating_) return;
    previous = delivered_;
    delivered_ = fix;
    d = delegate_.lock();
  }
  if (!d) return;
  auto self = shared_from_this();  // the delegate may let the manager go
  if (systemFrom(6.0)) {
    d->locationManagerDidUpdateLocations(*this, {fix});
  } else {
    d->locationManagerDidUpdateToLocationFromLocation(*this, fix, previous);
  }
}

// Posts the error rather than calling the delegate directly, so startUpdatingLocation() can return
// first when called on the main thread. The delegate is looked up at delivery, so one set in the
// meantime gets the error.
void LocationManager::fail(const LocationError& error) {
  std::weak_ptr<LocationManager> weak = weak_from_this();
  platform::performOnMain([weak, error] {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate();
    if (d) d->locationManagerDidFailWithError(*self, error);
  });
}

// ---- Placemark and Geocoder ----

platform::Value Placemark::addressDictionary() const {
  // Absent parts leave their key out instead of storing an empty value, so a reader must test for
  // the key. The address lines follow the same rule when there are none.
  platform::Value d = platform::Value::object();
  auto put = [&d](const char* key, const std::optional<std::string>& v) {
    if (v) d[key] = *v;
  };
  put("Name", name);
  put("Thoroughfare", thoroughfare);
  put("SubThoroughfare", subThoroughfare);
  put("City", locality);
  put("SubLocality", subLocality);
  put("State", administrativeArea);
  put("SubAdministrativeArea", subAdministrativeArea);
  put("ZIP", postalCode);
  put("Country", country);
  put("CountryCode", isoCountryCode);
  if (!formattedAddressLines.empty()) {
    platform::Value lines = platform::Value::array();
    for (const auto& line : formattedAddressLines) lines.push_back(line);
    d["FormattedAddressLines"] = std::move(lines);
  }
  return d;
}

std::shared_ptr<Geocoder> Geocoder::create() { return std::make_shared<Geocoder>(); }

// The request carries nothing of the Geocoder itself, so it is still answered after the Geocoder
// is gone.
void Geocoder::reverseGeocodeLocation(const Location& location, CompletionHandler completion) {
  LocationServices::shared()->addGeocode({location, std::move(completion)});
}

// ---- LocationServices ----

std::shared_ptr<LocationServices> LocationServices::shared() {
  static platform::Singleton<LocationServices> s;
  return s.get([] { return std::make_shared<LocationServices>(); });
}

bool LocationServices::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

LocationAuthorizationStatus LocationServices::authorizationStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

// Reads the fields without locking, so the caller must hold mutex_. Taking the lock here would
// deadlock, as std::mutex is not recursive.
bool LocationServices::allowed() const {
  return enabled_ && (status_ == LocationAuthorizationStatus::AuthorizedAlways ||
                      status_ == LocationAuthorizationStatus::AuthorizedWhenInUse);
}

void LocationServices::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

// Just stores the status: running managers are not told, and a prompt that is up stays up.
void LocationServices::setAuthorizationStatus(LocationAuthorizationStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void LocationServices::setPromptAnswer(std::optional<bool> grant) {
  std::lock_guard lock(mutex_);
  promptAnswer_ = grant;
}

// Counts every call, including those made after the permission is decided. A prepared answer
// settles it at once; otherwise the prompt is marked as showing and answerPrompt() finishes the
// job.
void LocationServices::requestAuthorization() {
  {
    std::lock_guard lock(mutex_);
    ++requests_;
    if (status_ != LocationAuthorizationStatus::NotDetermined) return;
    if (!promptAnswer_) {
      promptShowing_ = true;
      return;
    }
    status_ = decided(*promptAnswer_);
  }
  // Called outside the block because permissionDecided() locks mutex_ itself.
  permissionDecided();
}

void LocationServices::answerPrompt(bool grant) {
  {
    std::lock_guard lock(mutex_);
    if (!promptShowing_) return;
    promptShowing_ = false;
    // A status set while the prompt was up is kept, and the managers are then told according to
    // that status instead of the answer.
    if (status_ == LocationAuthorizationStatus::NotDetermined) status_ = decided(grant);
  }
  permissionDecided();
}

// Tells the updating managers the outcome. Switched-off services count as a denial even after a
// grant. When access is allowed but no position is known, nothing is sent and the managers wait
// for moveTo().
void LocationServices::permissionDecided() {
  bool ok;
  std::optional<Location> here;
  {
    std::lock_guard lock(mutex_);
    ok = allowed();
    here = position_;
  }
  for (auto& manager : updating()) {
    if (!ok) {
      manager->fail(LocationError{kLocationErrorDenied});
    } else if (here) {
      manager->offer(*here);
    }
  }
}

bool LocationServices::isPromptShowing() const {
  std::lock_guard lock(mutex_);
  return promptShowing_;
}

int LocationServices::authorizationRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LocationServices::moveTo(const Location& location) {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    // The position is remembered even when access is not allowed, so a later grant can offer it
    // straight away.
    position_ = location;
    ok = allowed();
  }
  if (!ok) return 0;
  int taken = 0;
  // Counts the managers that accepted the fix: of three, with one refusing it by its distance
  // filter, the result is 2.
  for (auto& manager : updating()) taken += manager->offer(location) ? 1 : 0;
  return taken;
}

std::optional<Location> LocationServices::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

int LocationServices::failWithError(int code) {
  auto managers = updating();
  for (auto& manager : managers) manager->fail(LocationError{code});
  return static_cast<int>(managers.size());
}

std::size_t LocationServices::updatingManagers() const { return updating().size(); }

// Does not look for duplicates; it relies on updating_ in the manager to register once per start.
void LocationServices::registerUpdating(const std::shared_ptr<LocationManager>& manager) {
  std::lock_guard lock(mutex_);
  updating_.push_back(manager);
}

void LocationServices::unregister(const LocationManager* manager) {
  std::lock_guard lock(mutex_);
  // Also sweeps out entries whose manager is already destroyed, which updating() merely skips.
  std::erase_if(updating_, [manager](const std::weak_ptr<LocationManager>& w) {
    auto m = w.lock();
    return !m || m.get() == manager;
  });
}

// Returns strong pointers, so the managers live through the caller's loop and mutex_ is free while
// they are called.
std::vector<std::shared_ptr<LocationManager>> LocationServices::updating() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<LocationManager>> out;
  for (const auto& w : updating_) {
    if (auto m = w.lock()) out.push_back(std::move(m));
  }
  return out;
}

void LocationServices::addGeocode(GeocodeRequest request) {
  std::optional<std::vector<Placemark>> answer;
  {
    std::lock_guard lock(mutex_);
    if (!geocodeAnswer_) {
      geocodes_.push_back(std::move(request));
      return;
    }
    // Copied, not moved, so the prepared answer also serves later requests. Each gets its own
    // location written into the placemarks below.
    answer = geocodeAnswer_;
  }
  for (auto& placemark : *answer) placemark.location = request.location;
  // Even a ready answer is posted to the main thread, as the queued ones are, so a handler has one
  // calling thread to expect.
  platform::performOnMain([completion = std::move(request.completion), placemarks = std::move(*answer)] {
    if (completion) completion(placemarks, std::nullopt);
  });
}

void LocationServices::setGeocodeAnswer(std::optional<std::vector<Placemark>> placemarks) {
  std::lock_guard lock(mutex_);
  geocodeAnswer_ = std::move(placemarks);
}

std::size_t LocationServices::pendingGeocodes() const {
  std::lock_guard lock(mutex_);
  return geocodes_.size();
}

std::optional<Location> LocationServices::pendingGeocodeLocation(std::size_t index) const {
  std::lock_guard lock(mutex_);
  if (index >= geocodes_.size()) return std::nullopt;
  return geocodes_[index].location;
}

// Removes the request under the same lock that finds it, so it cannot be answered twice. Later
// indexes move down: after taking 1 out of 0, 1 and 2, the former 2 is at 1.
std::optional<LocationServices::GeocodeRequest> LocationServices::takeGeocode(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index >= geocodes_.size()) return std::nullopt;
  GeocodeRequest request = std::move(geocodes_[index]);
  geocodes_.erase(geocodes_.begin() + static_cast<std::ptrdiff_t>(index));
  return request;
}

// Unlike a prepared answer, these placemarks keep the location the caller gave them. False means
// that no request waits at that index.
bool LocationServices::answerGeocode(std::size_t index, std::vector<Placemark> placemarks) {
  auto request = takeGeocode(index);
  if (!request) return false;
  platform::performOnMain(
      [completion = std::move(request->completion), placemarks = std::move(placemarks)] {
        if (completion) completion(placemarks, std::nullopt);
      });
  return true;
}

bool LocationServices::failGeocode(std::size_t index, int code) {
  auto request = takeGeocode(index);
  if (!request) return false;
  platform::performOnMain([completion = std::move(request->completion), code] {
    // A failure hands over an empty list together with the error, while a success passes no error,
    // so the handler can tell a failure from an answer without placemarks.
    if (completion) completion({}, LocationError{code, "kCLErrorDomain"});
  });
  return true;
}

}  // namespace device
