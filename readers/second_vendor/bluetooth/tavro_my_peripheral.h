// One Bluetooth LE peripheral found by the Tavro central: its
// characteristics (filled in by the central during discovery), advertised
// name and connect status, the connection-parameter procedure, and the
// module's vendor commands over the air-patch characteristic (MP enable,
// memory and E2PROM reads and writes, renaming) with their replies.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ble/ble.h"
#include "readers/second_vendor/bluetooth/reliable_burst_data.h"

// The module's error: a domain text, a code and a description.
class TavroISError {
 public:
  TavroISError(std::string domain, int code) : domain_(std::move(domain)), code_(code) {}
  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  const std::optional<std::string>& errorDescription() const { return errorDescription_; }
  void setErrorDescription(std::string description) { errorDescription_ = std::move(description); }
  std::optional<std::string> localizedDescription() const { return errorDescription_; }

 private:
  std::string domain_;
  int code_;
  std::optional<std::string> errorDescription_;
};

// The record of the connection-parameter characteristic, 9 bytes,
// little-endian. Intervals in 1.25 ms, the time-out in 10 ms.
struct CONNECTION_PARAMETER_FORMAT {
  std::uint8_t status = 0;
  std::uint16_t minInterval = 0;
  std::uint16_t maxInterval = 0;
  std::uint16_t latency = 0;
  std::uint16_t connectionTimeout = 0;

  static constexpr std::size_t kBytes = 9;
  ble::Bytes bytes() const;
  // The first 9 bytes of a value (missing bytes read as 0).
  static CONNECTION_PARAMETER_FORMAT fromBytes(const ble::Bytes& value);
  bool operator==(const CONNECTION_PARAMETER_FORMAT&) const = default;
};

class TavroMyPeripheral;

// Every method is optional: a delegate says which it implements.
class MyPeripheralDelegate {
 public:
  enum Callback : std::uint32_t {
    kDidUpdateConnectionParameterAllowStatus = 1u << 0,
    kDidUpdateConnectionParameterStatus = 1u << 1,
    kDidChangePeripheralName = 1u << 2,
    kDidReceiveTransparentData = 1u << 3,
    kDidReceiveMemoryAddress = 1u << 4,
    kDidWriteMemoryAddress = 1u << 5,
    kDidSendTransparentDataStatus = 1u << 6,
    kDidUpdateTransDataNotifyStatus = 1u << 7,
    kDidUpdateManufactureName = 1u << 8,
    kDidUpdateModelNumber = 1u << 9,
    kDidUpdateSerialNumber = 1u << 10,
    kDidUpdateHardwareRevision = 1u << 11,
    kDidUpdateFirmwareRevision = 1u << 12,
    kDidUpdateSoftwareRevision = 1u << 13,
    kDidUpdateSystemId = 1u << 14,
    kDidUpdateIEEE_11073_20601 = 1u << 15,
    kDidUpdateSpecificUUID1 = 1u << 16,
    kDidUpdateSpecificUUID2 = 1u << 17,
    kAllCallbacks = (1u << 18) - 1,
  };
  using Error = std::optional<TavroISError>;
  using ReadError = std::optional<ble::Error>;

  virtual ~MyPeripheralDelegate() = default;
  virtual std::uint32_t implementedCallbacks() const = 0;
  bool respondsTo(Callback callback) const { return (implementedCallbacks() & callback) != 0; }

  virtual void MyPeripheralDidUpdateConnectionParameterAllowStatus(TavroMyPeripheral&, bool) {}
  virtual void MyPeripheralDidUpdateConnectionParameterStatus(TavroMyPeripheral&, bool /*status*/,
                                                              std::uint16_t /*interval*/,
                                                              std::uint16_t /*timeout*/,
                                                              std::uint16_t /*latency*/) {}
  virtual void MyPeripheralDidChangePeripheralName(TavroMyPeripheral&, const Error&) {}
  virtual void MyPeripheralDidReceiveTransparentData(TavroMyPeripheral&, const ble::Bytes&) {}
  virtual void MyPeripheralDidReceiveMemoryAddress(TavroMyPeripheral&, const ble::Bytes& /*address*/,
                                                   std::int16_t /*length*/, const ble::Bytes& /*data*/) {}
  virtual void MyPeripheralDidWriteMemoryAddress(TavroMyPeripheral&, const Error&) {}
  virtual void MyPeripheralDidSendTransparentDataStatus(TavroMyPeripheral&, const Error&) {}
  virtual void MyPeripheralDidUpdateTransDataNotifyStatus(TavroMyPeripheral&, bool) {}
  virtual void MyPeripheralDidUpdateManufactureName(TavroMyPeripheral&, const std::string&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateModelNumber(TavroMyPeripheral&, const std::string&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateSerialNumber(TavroMyPeripheral&, const std::string&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateHardwareRevision(TavroMyPeripheral&, const std::string&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateFirmwareRevision(TavroMyPeripheral&, const std::string&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateSoftwareRevision(TavroMyPeripheral&, const std::string&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateSystemId(TavroMyPeripheral&, const ble::Bytes&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateIEEE_11073_20601(TavroMyPeripheral&, const ble::Bytes&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateSpecificUUID1(TavroMyPeripheral&, const ble::Bytes&, const ReadError&) {}
  virtual void MyPeripheralDidUpdateSpecificUUID2(TavroMyPeripheral&, const ble::Bytes&, const ReadError&) {}
};

class TavroMyPeripheral : public std::enable_shared_from_this<TavroMyPeripheral> {
 public:
  using CharacteristicPtr = std::shared_ptr<ble::Characteristic>;
  static constexpr std::size_t kDeviceNameBytes = 16;
  static constexpr std::size_t kAirPatchEventBytes = 20;
  // Rename actions.
  static constexpr std::int16_t kRenameInE2prom = 1;
  static constexpr std::int16_t kRenameInMemory = 5;

  TavroMyPeripheral();

  // Device Information reads; the values arrive through the central.
  void readManufactureName();
  void readModelNumber();
  void readSerialNumber();
  void readHardwareRevision();
  void readFirmwareRevision();
  void readSoftwareRevison();
  void readSystemID();
  void readCertificationData();
  void readSpecificUUID1();
  void readSpecificUUID2();

  // Writes the data in one write; answers the write type used (0 with
  // response, 1 burst), 0 also when nothing was written.
  std::int64_t sendTransparentData(const ble::Bytes& data, std::int64_t type);
  void setTransDataNotification(bool enabled);

  // Connection parameters.
  void checkIsAllowUpdateConnectionParameter();
  // Interval and time-out in ms; an error when the request is refused
  // (nothing is written then).
  std::optional<TavroISError> setMaxConnectionInterval(std::uint16_t interval, std::uint16_t connectionTimeout,
                                                       std::uint16_t connectionLatency);
  void readConnectionParameters();
  // Reads the parameters again 0.5 s from now (on the calling thread's run loop).
  void checkConnectionParameterStatus();
  CONNECTION_PARAMETER_FORMAT* retrieveBackupConnectionParameter();
  bool compareBackupConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter);
  void updateBackupConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter);
  // A value of the connection-parameter characteristic read back (the
  // central hands it over).
  void connectionParameterValue(const ble::Bytes& value);

  // Vendor commands.
  void sendVendorMPEnable();
  void writeE2promValue(std::int16_t address, std::int16_t length, const std::uint8_t* data);
  void readE2promValue(std::int16_t address, std::int16_t length);
  void writeMemoryValue(std::int16_t address, std::int16_t length, const std::uint8_t* data);
  void readMemoryValue(std::int16_t address, std::int16_t length);
  void changePeripheralName(const std::string& name);
  void changePeripheralNameMemory(const std::string& name);
  void checkQueuedTask();
  // One notification value of the air-patch characteristic.
  void updateAirPatchEvent(const ble::Bytes& data);

  // Properties.
  std::uint8_t connectStatus() const;
  void setConnectStatus(std::uint8_t status);
  bool canSendData() const;
  void setCanSendData(bool can);
  std::uint8_t updateConnectionParameterStep() const;
  void setUpdateConnectionParameterStep(std::uint8_t step);
  bool vendorMPEnable() const;
  void setVendorMPEnable(bool enabled);
  bool isNotifying() const;
  void setIsNotifying(bool notifying);
  std::int16_t airPatchAction() const;
  void setAirPatchAction(std::int16_t action);
  std::shared_ptr<ble::Peripheral> peripheral() const;
  void setPeripheral(std::shared_ptr<ble::Peripheral> peripheral);
  std::shared_ptr<MyPeripheralDelegate> transDataDelegate() const;
  void setTransDataDelegate(std::weak_ptr<MyPeripheralDelegate> delegate);
  std::shared_ptr<MyPeripheralDelegate> proprietaryDelegate() const;
  void setProprietaryDelegate(std::weak_ptr<MyPeripheralDelegate> delegate);
  std::shared_ptr<MyPeripheralDelegate> deviceInfoDelegate() const;
  void setDeviceInfoDelegate(std::weak_ptr<MyPeripheralDelegate> delegate);
  std::string advName() const;
  void setAdvName(std::string name);
  const std::shared_ptr<ReliableBurstData>& transmit() const { return transmit_; }
  CONNECTION_PARAMETER_FORMAT backupConnectionParameter() const;
  void setBackupConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter);
  CONNECTION_PARAMETER_FORMAT connectionParameter() const;
  void setConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter);
  // The name bytes of the last rename, padded with spaces.
  std::string deviceName() const;
  std::size_t queuedTaskCount() const;

#define TAVRO_CHARACTERISTIC_PROPERTY(getter, setter) \
  CharacteristicPtr getter() const;                  \
  void setter(CharacteristicPtr characteristic);
  TAVRO_CHARACTERISTIC_PROPERTY(airPatchChar, setAirPatchChar)
  TAVRO_CHARACTERISTIC_PROPERTY(transparentDataWriteChar, setTransparentDataWriteChar)
  TAVRO_CHARACTERISTIC_PROPERTY(transparentDataReadChar, setTransparentDataReadChar)
  TAVRO_CHARACTERISTIC_PROPERTY(connectionParameterChar, setConnectionParameterChar)
  TAVRO_CHARACTERISTIC_PROPERTY(manufactureNameChar, setManufactureNameChar)
  TAVRO_CHARACTERISTIC_PROPERTY(modelNumberChar, setModelNumberChar)
  TAVRO_CHARACTERISTIC_PROPERTY(serialNumberChar, setSerialNumberChar)
  TAVRO_CHARACTERISTIC_PROPERTY(hardwareRevisionChar, setHardwareRevisionChar)
  TAVRO_CHARACTERISTIC_PROPERTY(firmwareRevisionChar, setFirmwareRevisionChar)
  TAVRO_CHARACTERISTIC_PROPERTY(softwareRevisionChar, setSoftwareRevisionChar)
  TAVRO_CHARACTERISTIC_PROPERTY(systemIDChar, setSystemIDChar)
  TAVRO_CHARACTERISTIC_PROPERTY(certDataListChar, setCertDataListChar)
  TAVRO_CHARACTERISTIC_PROPERTY(specificChar1, setSpecificChar1)
  TAVRO_CHARACTERISTIC_PROPERTY(specificChar2, setSpecificChar2)
#undef TAVRO_CHARACTERISTIC_PROPERTY

 private:
  void read(const CharacteristicPtr& characteristic);
  // Writes one vendor command, after MP enable when this wrapper has not
  // sent it yet.
  void writeVendorCommand(const ble::Bytes& command);
  void queueTask(std::function<void(TavroMyPeripheral&)> task);
  // The name's first whole UTF-8 characters that fit in 16 bytes, padded
  // with zero bytes to 16.
  static ble::Bytes nameBytes(const std::string& name);
  void reportRename(const std::optional<TavroISError>& error);

  mutable std::recursive_mutex lock_;
  std::string deviceName_ = std::string(kDeviceNameBytes, ' ');
  std::deque<std::function<void(TavroMyPeripheral&)>> queuedTask_;
  std::uint8_t connectStaus_ = 0;
  bool canSendData_ = false;
  std::uint8_t updateConnectionParameterStep_ = 0;
  bool vendorMPEnable_ = false;
  bool isNotifying_ = false;
  std::int16_t airPatchAction_ = 0;
  std::shared_ptr<ble::Peripheral> peripheral_;
  std::weak_ptr<MyPeripheralDelegate> transDataDelegate_;
  std::weak_ptr<MyPeripheralDelegate> proprietaryDelegate_;
  std::weak_ptr<MyPeripheralDelegate> deviceInfoDelegate_;
  CharacteristicPtr airPatchChar_, transparentDataWriteChar_, transparentDataReadChar_,
      connectionParameterChar_, manufactureNameChar_, modelNumberChar_, serialNumberChar_,
      hardwareRevisionChar_, firmwareRevisionChar_, softwareRevisionChar_, systemIDChar_,
      certDataListChar_, specificChar1_, specificChar2_;
  std::string advName_;
  std::shared_ptr<ReliableBurstData> transmit_;
  CONNECTION_PARAMETER_FORMAT backupConnectionParameter_;
  CONNECTION_PARAMETER_FORMAT connectionParameter_;
};
