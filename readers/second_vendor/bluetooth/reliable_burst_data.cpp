/*
 * Gates writes to a BLE module in one of two ways: a single outstanding write with response, or a
 * number of credits granted by notifications. enableReliableBurstTransmit asks for the credit
 * reports, decodeReliableBurstTransmitEvent turns them into credit_ and max_mtu_, and
 * reliableBurstTransmit spends one credit per write. While credit_ holds kNoCreditMode, sendData_
 * is the gate instead, and isReliableBurstTransmit reopens it. Both ways announce room for the
 * next write through postCanSend. The methods call one another with lock_ held, so the mutex has
 * to be recursive.
 */
#include "readers/second_vendor/bluetooth/reliable_burst_data.h"

#include <algorithm>
#include <array>

#include "platform/foundation/run_loop.h"

namespace {
constexpr std::size_t kBurstEventBytes = 20;
constexpr std::size_t kCreditReportBytes = 5;
}  // namespace

std::uint64_t ReliableBurstData::transmitSize() const {
  std::lock_guard guard(lock_);
  return max_mtu_;
}

bool ReliableBurstData::inCreditMode() const {
  std::lock_guard guard(lock_);
  return credit_ != kNoCreditMode;
}

bool ReliableBurstData::canSendReliableBurstTransmit() const {
  std::lock_guard guard(lock_);
  if (!inCreditMode()) return sendData_;
  return credit_ != 0;
}

// In credit mode the link counts as idle once the credits are back at the first grant: with a
// grant of 4, one write leaves 3 and this answers false until a report returns at least 1.
bool ReliableBurstData::canDisconnect() const {
  std::lock_guard guard(lock_);
  if (!inCreditMode()) return true;
  return credit_ >= max_credit_;
}

std::uint32_t ReliableBurstData::credit() const {
  std::lock_guard guard(lock_);
  return credit_;
}
std::uint32_t ReliableBurstData::maxCredit() const {
  std::lock_guard guard(lock_);
  return max_credit_;
}
std::uint32_t ReliableBurstData::maxMtu() const {
  std::lock_guard guard(lock_);
  return max_mtu_;
}
bool ReliableBurstData::vendorMPEnable() const {
  std::lock_guard guard(lock_);
  return vendorMPEnable_;
}

// The task holds this object weakly and looks the delegate up again when it runs, because either
// may be gone by then. The characteristic is the one in use at posting time.
void ReliableBurstData::postCanSend() {
  auto characteristic = transparentDataWriteChar_;
  if (!characteristic || !delegate_.lock()) return;
  std::weak_ptr<ReliableBurstData> weak = weak_from_this();
  platform::performOnMain([weak, characteristic] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) delegate->reliableBurstData(*self, characteristic);
  });
}

void ReliableBurstData::decodeReliableBurstTransmitEvent(const ble::Bytes& data) {
  std::lock_guard guard(lock_);
  std::array<std::uint8_t, kBurstEventBytes> event{};
  // The copy is bounded on both sides: a short value leaves the rest of event zero, and a long one
  // is cut at 20 bytes.
  std::copy_n(data.begin(), std::min(data.size(), event.size()), event.begin());
  // A report too short to carry its MTU and credits is not one.
  if (data.size() < kCreditReportBytes) return;
  if (event[0] != 0x00 || event[1] != kVendorStartCreditReports) return;
  const std::uint32_t mtu = (static_cast<std::uint32_t>(event[2]) << 8) | event[3];
  // An ATT write spends three bytes of the MTU on its opcode and handle, so an MTU of 158 (00 9E)
  // leaves 155 for data.
  max_mtu_ = mtu - 3;
  // The first report replaces the marker with zero before the addition below, so a grant of 4
  // gives 4. Later grants add to what is left, while max_credit_ keeps the first value for
  // canDisconnect.
  if (credit_ == kNoCreditMode) {
    credit_ = 0;
    max_credit_ = event[4];
  }
  credit_ += event[4];
  if (credit_ != 0) postCanSend();
}

void ReliableBurstData::sendVendorMPEnable() {
  std::lock_guard guard(lock_);
  if (!airPatchCharacteristic_ || !peripheral_) return;
  peripheral_->setNotifyValue(true, airPatchCharacteristic_);
  peripheral_->writeValue({kVendorMPEnable}, airPatchCharacteristic_, ble::WriteType::WithResponse);
  vendorMPEnable_ = true;
}

void ReliableBurstData::enableReliableBurstTransmit(
    const std::shared_ptr<ble::Peripheral>& peripheral,
    const std::shared_ptr<ble::Characteristic>& andAirPatchCharacteristic) {
  if (!andAirPatchCharacteristic) return;
  std::lock_guard guard(lock_);
  airPatchCharacteristic_ = andAirPatchCharacteristic;
  peripheral_ = peripheral;
  // The enable value goes out once, before the first request for credit reports; a repeated call
  // sends just the request.
  if (!vendorMPEnable_) sendVendorMPEnable();
  if (peripheral_) {
    peripheral_->writeValue({kVendorStartCreditReports}, airPatchCharacteristic_,
                            ble::WriteType::WithResponse);
  }
}

void ReliableBurstData::reliableBurstTransmit(
    const ble::Bytes& data, const std::shared_ptr<ble::Characteristic>& withTransparentCharacteristic) {
  std::lock_guard guard(lock_);
  if (!transparentDataWriteChar_ || transparentDataWriteChar_ != withTransparentCharacteristic) {
    transparentDataWriteChar_ = withTransparentCharacteristic;
  }
  // The write goes to the peripheral the characteristic belongs to when no
  // air-patch set-up named one.
  std::shared_ptr<ble::Peripheral> peripheral = peripheral_;
  if (!peripheral && withTransparentCharacteristic) {
    if (auto service = withTransparentCharacteristic->service()) peripheral = service->peripheral();
  }
  if (!peripheral || !withTransparentCharacteristic) return;
  if (!inCreditMode()) {
    peripheral->writeValue(data, withTransparentCharacteristic, ble::WriteType::WithResponse);
    sendData_ = false;
    return;
  }
  // Without credit the module would drop the value: keep the count whole.
  if (credit_ == 0) return;
  --credit_;
  peripheral->writeValue(data, withTransparentCharacteristic, ble::WriteType::WithoutResponse);
}

bool ReliableBurstData::isReliableBurstTransmit(const std::shared_ptr<ble::Characteristic>& characteristic) {
  std::lock_guard guard(lock_);
  // A write with response clears sendData_, so its completion is claimed once; another completion
  // on the same characteristic finds the gate open and answers false.
  if (!transparentDataWriteChar_ || sendData_ || transparentDataWriteChar_ != characteristic) return false;
  postCanSend();
  sendData_ = true;
  return true;
}
