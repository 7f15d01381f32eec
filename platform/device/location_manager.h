// Positioning: location managers that deliver fixes to their delegate on
// the main run loop, the user's permission to locate, and reverse
// geocoding into placemarks. The test face plays the world: where the
// device is, what the person answers to the permission prompt, positioning
// failures, and the geocoding service's (late) answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"

namespace device {

// The platform's numbering of the location permission. Systems before 8.0
// know AuthorizedAlways (3) as plain "authorised" and have no 4.
enum class LocationAuthorizationStatus {
  NotDetermined = 0,
  Restricted = 1,
  Denied = 2,
  AuthorizedAlways = 3,
  AuthorizedWhenInUse = 4,
};

// Desired accuracies, in metres (the best one is a marker).
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyNearestTenMeters = 10;
inline constexpr double kLocationAccuracyHundredMeters = 100;
inline constexpr double kLocationAccuracyKilometer = 1000;
// A distance filter of "none": every fix is delivered.
inline constexpr double kDistanceFilterNone = -1;

// Error codes of positioning and geocoding failures.
inline constexpr int kLocationErrorLocationUnknown = 0;
inline constexpr int kLocationErrorDenied = 1;
inline constexpr int kLocationErrorNetwork = 2;
inline constexpr int kGeocodeErrorFoundNoResult = 8;

struct LocationError {
  int code = 0;
  std::string domain = "kCLErrorDomain";
};

// A position in degrees. A location made from coordinates alone has no
// altitude, an unknown accuracy (negative) and no time.
struct Location {
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
  double horizontalAccuracy = -1;
  double timestamp = 0;

  static Location withCoordinate(double latitude, double longitude) {
    Location l;
    l.latitude = latitude;
    l.longitude = longitude;
    return l;
  }
  // Great-circle distance in metres.
  double distanceFrom(const Location& other) const;
};

class LocationManager;

// Optional methods have empty defaults. From system 6.0 fixes go to
// didUpdateLocations; before, one at a time to didUpdateToLocation.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void locationManagerDidUpdateLocations(LocationManager&, const std::vector<Location>&) {}
  virtual void locationManagerDidUpdateToLocationFromLocation(
      LocationManager&, const Location& /*newLocation*/,
      const std::optional<Location>& /*oldLocation*/) {}
  virtual void locationManagerDidFailWithError(LocationManager&, const LocationError&) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  static std::shared_ptr<LocationManager> create();
  LocationManager();
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  // Whether positioning is switched on for the device, and this
  // application's permission.
  static bool locationServicesEnabled();
  static LocationAuthorizationStatus authorizationStatus();

  std::shared_ptr<LocationManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate);
  double desiredAccuracy() const;
  void setDesiredAccuracy(double metres);
  // A new fix is delivered only when it lies at least this far from the
  // last one delivered (kDistanceFilterNone: always).
  double distanceFilter() const;
  void setDistanceFilter(double metres);

  // The when-in-use request exists from system 8.0 on.
  static bool respondsToRequestWhenInUseAuthorization();
  // Brings up the permission prompt while the permission is undecided.
  void requestWhenInUseAuthorization();

  // While updating, fixes arrive whenever the device moves (and at once
  // when its position is known). Without permission the manager fails
  // with kLocationErrorDenied instead.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdatingLocation() const;
  // The last fix delivered.
  std::optional<Location> location() const;

 private:
  friend class LocationServices;
  // Takes the fix when updating and outside the distance filter; the
  // delegate hears it on the main run loop.
  bool offer(const Location& fix);
  void fail(const LocationError& error);
  void deliver(const Location& fix);

  mutable std::mutex mutex_;
  std::weak_ptr<LocationManagerDelegate> delegate_;
  double desiredAccuracy_ = kLocationAccuracyBest;
  double distanceFilter_ = kDistanceFilterNone;
  bool updating_ = false;
  std::optional<Location> taken_;      // last fix taken (for the filter)
  std::optional<Location> delivered_;  // last fix the delegate heard
};

// One reverse-geocoding result. Absent parts are nothing.
struct Placemark {
  Location location;
  std::optional<std::string> name;
  std::optional<std::string> thoroughfare;
  std::optional<std::string> subThoroughfare;
  std::optional<std::string> locality;  // the city
  std::optional<std::string> subLocality;
  std::optional<std::string> administrativeArea;  // the province ("State")
  std::optional<std::string> subAdministrativeArea;
  std::optional<std::string> postalCode;
  std::optional<std::string> country;
  std::optional<std::string> isoCountryCode;
  std::vector<std::string> formattedAddressLines;

  // The address dictionary with the parts present: "Name", "Thoroughfare",
  // "SubThoroughfare", "City", "SubLocality", "State",
  // "SubAdministrativeArea", "ZIP", "Country", "CountryCode" and
  // "FormattedAddressLines" (when there are lines).
  platform::Value addressDictionary() const;
};

class Geocoder {
 public:
  // Placemarks (possibly none) and no error, or an error and no placemarks.
  using CompletionHandler =
      std::function<void(const std::vector<Placemark>&, const std::optional<LocationError>&)>;

  static std::shared_ptr<Geocoder> create();

  // Asks the geocoding service about the location. The request lives on
  // without the geocoder; its completion runs once, on the main run loop,
  // when the service answers.
  void reverseGeocodeLocation(const Location& location, CompletionHandler completion);
};

// The world the managers and geocoders live in, with its test face.
class LocationServices {
 public:
  static std::shared_ptr<LocationServices> shared();

  bool enabled() const;
  LocationAuthorizationStatus authorizationStatus() const;

  // ---- Test face ----
  void setEnabled(bool enabled);
  // Sets the permission as the settings would, without notifying anybody.
  void setAuthorizationStatus(LocationAuthorizationStatus status);
  // How the person answers the permission prompt when it comes up; without
  // an answer the prompt stays up until answerPrompt.
  void setPromptAnswer(std::optional<bool> grant);
  // The person answers the prompt that is up: granting lets updating
  // managers locate (they get the known position), refusing makes them
  // fail with kLocationErrorDenied.
  void answerPrompt(bool grant);
  bool isPromptShowing() const;
  int authorizationRequests() const;

  // The device is now at the location. Every updating manager allowed to
  // locate takes the fix (subject to its distance filter); answers how many did.
  int moveTo(const Location& location);
  int moveTo(double latitude, double longitude) {
    return moveTo(Location::withCoordinate(latitude, longitude));
  }
  std::optional<Location> position() const;
  // Every updating manager fails with the code; answers how many.
  int failWithError(int code);
  std::size_t updatingManagers() const;

  // Reverse-geocoding requests waiting for the service, oldest first.
  std::size_t pendingGeocodes() const;
  std::optional<Location> pendingGeocodeLocation(std::size_t index) const;
  // The service answers the request at `index` (0 the oldest) with the
  // placemarks / the error. False when there is no such request.
  bool answerGeocode(std::size_t index, std::vector<Placemark> placemarks);
  bool failGeocode(std::size_t index, int code);
  // From now on the service answers every new request by itself, on the
  // main run loop, with these placemarks (each taking the request's
  // location); without them (the start) requests wait for answerGeocode or
  // failGeocode. Requests already waiting keep waiting.
  void setGeocodeAnswer(std::optional<std::vector<Placemark>> placemarks);

 private:
  friend class LocationManager;
  friend class Geocoder;
  struct GeocodeRequest {
    Location location;
    Geocoder::CompletionHandler completion;
  };
  bool allowed() const;  // under mutex_
  void registerUpdating(const std::shared_ptr<LocationManager>& manager);
  void unregister(const LocationManager* manager);
  void requestAuthorization();
  void addGeocode(GeocodeRequest request);
  std::vector<std::shared_ptr<LocationManager>> updating() const;
  // Tells the updating managers a decided permission.
  void permissionDecided();
  std::optional<GeocodeRequest> takeGeocode(std::size_t index);

  mutable std::mutex mutex_;
  bool enabled_ = true;
  LocationAuthorizationStatus status_ = LocationAuthorizationStatus::NotDetermined;
  std::optional<bool> promptAnswer_;
  bool promptShowing_ = false;
  int requests_ = 0;
  std::optional<Location> position_;
  std::vector<std::weak_ptr<LocationManager>> updating_;
  std::vector<GeocodeRequest> geocodes_;
  std::optional<std::vector<Placemark>> geocodeAnswer_;
};

}  // namespace device
