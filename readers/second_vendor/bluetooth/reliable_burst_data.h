// Paces the transparent writes to the Tavro Bluetooth LE module. The module
// grants credits and reports its largest payload over its air-patch
// characteristic; in credit mode a write goes without response and spends
// one credit. Until the first credit report (and in this system for good)
// every write goes with response, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ble/ble.h"

class ReliableBurstData;

class ReliableBurstDataDelegate {
 public:
  virtual ~ReliableBurstDataDelegate() = default;
  // The next write may be made on the characteristic (always on the main queue).
  virtual void reliableBurstData(ReliableBurstData& transmit,
                                 const std::shared_ptr<ble::Characteristic>& didSendDataWithCharacteristic) = 0;
};

class ReliableBurstData : public std::enable_shared_from_this<ReliableBurstData> {
 public:
  static constexpr std::uint32_t kNoCreditMode = 0x7FFFFFFF;
  static constexpr std::uint8_t kVendorMPEnable = 0x03;
  static constexpr std::uint8_t kVendorStartCreditReports = 0x24;

  ReliableBurstData() = default;

  // The largest data length of one write.
  std::uint64_t transmitSize() const;
  bool canSendReliableBurstTransmit() const;
  // Nothing is in flight.
  bool canDisconnect() const;
  // One notification value of the air-patch characteristic: a credit report
  // 00 24 MTU(2, big-endian) credits. Shorter or other values are ignored.
  void decodeReliableBurstTransmitEvent(const ble::Bytes& data);
  // Remembers both and asks the module to start credit reporting.
  void enableReliableBurstTransmit(const std::shared_ptr<ble::Peripheral>& peripheral,
                                   const std::shared_ptr<ble::Characteristic>& andAirPatchCharacteristic);
  // One write of the data (the caller asks canSendReliableBurstTransmit
  // first); in credit mode nothing is written at zero credit.
  void reliableBurstTransmit(const ble::Bytes& data,
                             const std::shared_ptr<ble::Characteristic>& withTransparentCharacteristic);
  void sendVendorMPEnable();
  // A write on the characteristic completed: answers whether it was ours.
  bool isReliableBurstTransmit(const std::shared_ptr<ble::Characteristic>& characteristic);
  std::string version() const { return "1.0"; }

  std::shared_ptr<ReliableBurstDataDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ReliableBurstDataDelegate> delegate) { delegate_ = std::move(delegate); }

  // Inspection.
  std::uint32_t credit() const;
  std::uint32_t maxCredit() const;
  std::uint32_t maxMtu() const;
  bool vendorMPEnable() const;

 private:
  bool inCreditMode() const;
  void postCanSend();

  mutable std::recursive_mutex lock_;
  std::uint32_t max_mtu_ = 20;
  std::uint32_t credit_ = kNoCreditMode;
  std::uint32_t max_credit_ = 0;
  std::shared_ptr<ble::Characteristic> airPatchCharacteristic_;
  std::shared_ptr<ble::Characteristic> transparentDataWriteChar_;
  std::shared_ptr<ble::Peripheral> peripheral_;
  bool vendorMPEnable_ = false;
  bool sendData_ = true;
  std::weak_ptr<ReliableBurstDataDelegate> delegate_;
};
