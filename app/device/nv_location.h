// The process's location service: the device's position converted from
// WGS-84 to the GCJ-02 grid of mainland maps, and the reverse-geocoded
// address of the last fix. The texts go with every server request (read on
// the connection's worker) and to screens; they are replaced whole, under
// a lock, on the main thread where the positioning callbacks arrive.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/location_manager.h"
#include "server/shell_services.h"

class NVLocation : public device::LocationManagerDelegate,
                   public std::enable_shared_from_this<NVLocation> {
 public:
  // The one instance, created (and locating) on the first call.
  static std::shared_ptr<NVLocation> sharedNVLocation();
  // Lets every server request carry the texts of the shared instance (the
  // initial texts while there is none).
  static void installServices();

  NVLocation();
  ~NVLocation() override;
  NVLocation(const NVLocation&) = delete;
  NVLocation& operator=(const NVLocation&) = delete;

  // Latitude and longitude of the last fix after conversion ("%lf"),
  // "0.0" before any fix.
  std::string latitudeStr() const;
  std::string longitudeStr() const;
  // The last placemark's display address: its last formatted line, with
  // a short name (under 10 characters) after it in round brackets.
  std::string address() const;
  // State|City|SubLocality|PostalCode of the last placemark ("|||" before).
  std::string postalCode() const;
  // The placemark's City, else its State.
  std::string cityName() const;
  // The four texts a request carries, read together.
  LocationTexts locationTexts() const;

  // Whether the user lets the application locate; shows the settings
  // alert and answers false when not.
  bool locateEnable() const;
  static bool locateEnableIOS8Later();
  static bool locateEnableIOS8Before();
  // Whether a usable position is present; shows the alert that fits and
  // answers false when not.
  bool located() const;

  // WGS-84 to GCJ-02; points outside China come back unchanged.
  static device::Location transformToMars(const device::Location& location);
  static bool outOfChina(const device::Location& location);
  static double transformLatWithX(double x, double y);
  static double transformLonWithX(double x, double y);

  const std::shared_ptr<device::LocationManager>& locationManager() const {
    return locationManager_;
  }

  // ---- Location-manager delegate ----
  void locationManagerDidUpdateLocations(device::LocationManager& manager,
                                         const std::vector<device::Location>& locations) override;
  void locationManagerDidUpdateToLocationFromLocation(
      device::LocationManager& manager, const device::Location& newLocation,
      const std::optional<device::Location>& oldLocation) override;
  void locationManagerDidFailWithError(device::LocationManager& manager,
                                       const device::LocationError& error) override;

  void didGetNewLocation(const device::Location& location);

  // Logs (debug level, tag "NVLocation") one line per placemark of a
  // geocoding answer with all its fields; absent ones print "(null)".
  static void showPlaceMarks(const std::vector<device::Placemark>& placemarks);

 private:
  // The steps of creation that need the instance shared: delegate, start.
  void start();
  void didReverseGeocode(std::uint64_t fix, const std::vector<device::Placemark>& placemarks);
  static void showSettingsAlert();

  std::shared_ptr<device::LocationManager> locationManager_;

  mutable std::mutex mutex_;
  std::string latitudeStr_ = "0.0";
  std::string longitudeStr_ = "0.0";
  std::string address_;
  std::string postalCode_ = "|||";
  std::string cityName_;
  std::uint64_t fixes_ = 0;       // fixes seen, numbering their geocoding requests
  std::uint64_t addressFix_ = 0;  // the fix the address texts come from
};
