// The generic driver interface of a card reader: 17 operations, of which a
// driver implements what its reader can do. The listener protocols declare
// nothing here; they name the types of the listeners handed over.
#pragma once

#include <memory>
#include <string>

#include "readers/second_vendor/driver_api/a_driver_records.h"

class ADriverListener {
 public:
  virtual ~ADriverListener() = default;
};

class ADriverLoadPackageListener {
 public:
  virtual ~ADriverLoadPackageListener() = default;
};

class ADriverSetCommonListener {
 public:
  virtual ~ADriverSetCommonListener() = default;
};

class ADriverManagerController {
 public:
  using Result = std::shared_ptr<ADriverResult>;

  virtual ~ADriverManagerController() = default;
  virtual void startUserOperate(const std::shared_ptr<ADriverSwipeRequest>& request,
                                std::weak_ptr<ADriverListener> listener) = 0;
  virtual void stopUserOperate(const std::shared_ptr<void>& object) = 0;
  virtual void txnICAuth(const std::shared_ptr<void>& txnICAuth, const std::shared_ptr<void>& autoCode,
                         std::weak_ptr<ADriverListener> listener) = 0;
  // Opens the reader named by its identifier; the result carries its key
  // serial number.
  virtual std::shared_ptr<ADriverOpenDivceResult> openDevice(const std::string& identifier) = 0;
  virtual void closeDevice() = 0;
  virtual bool isConnect() = 0;
  virtual std::shared_ptr<ADriverDeviceInfoResult> getDeviceInfo() = 0;
  virtual Result loadKey(const std::shared_ptr<ADriverKey>& key) = 0;
  virtual Result loadIcPublicKey(const std::shared_ptr<ADriverICPublicKey>& key, const std::string& keyVersion) = 0;
  virtual Result loadIcParam(const std::shared_ptr<ADriverICAppParam>& param, const std::string& paramVerion) = 0;
  virtual Result setDeviceParams(const std::shared_ptr<ADriverDeviceParams>& params) = 0;
  virtual void loadAppPackage(const platform::bytes::Bytes& package, const std::string& appVerion,
                              std::weak_ptr<ADriverLoadPackageListener> aDriverLoadPackageListener) = 0;
  virtual Result startRecord(const std::shared_ptr<void>& object) = 0;
  virtual Result stopRecord() = 0;
  virtual Result showLCD(const std::string& text, int showTime) = 0;
  virtual Result clearScreen() = 0;
  virtual std::shared_ptr<ADriverMacResult> calculateMac(const std::shared_ptr<void>& object, const std::string& amt,
                                                         const platform::bytes::Bytes& data) = 0;
};
