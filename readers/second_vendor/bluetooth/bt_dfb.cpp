/*
 * Connects the reader facade's calls to the Tavro Bluetooth command API and translates what comes
 * back into the facade's reports. A search hands each find to the base class, the chosen device is
 * opened on a background queue, and reads are then sent as commands that return at once. Their
 * answers arrive later in dataArrive, which tells them apart by the two command bytes, since no
 * pending request is recorded here. The manager must hold this object as its callback for that, so
 * setListener has to run before a read and again after a detach.
 */
#include "readers/second_vendor/bluetooth/bt_dfb.h"

#include <algorithm>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/foundation/thread.h"
#include "readers/facade/card_data_string.h"
#include "readers/second_vendor/audio/tavro_commands.h"
#include "readers/second_vendor/audio/transactioninfo.h"
#include "readers/second_vendor/audio/vcom.h"
#include "readers/second_vendor/bluetooth/tavro_bt_device.h"
#include "readers/second_vendor/bluetooth/tavro_communication_manager_base.h"
#include "server/models/model_qk_order.h"

namespace {

constexpr const char* kDfbWaitingText = "请刷卡";
constexpr const char* kDfbTimeoutText = "超时，请重试";
constexpr const char* kDfbCancelledText = "已取消";
constexpr const char* kDfbCardNoFailedText = "卡号获取失败";
constexpr const char* kDfbFormatText = "数据格式错误";
// Compared with two kinds of number: a reply's status, where it means cancelled, and the code
// given to onError, where it means Bluetooth went off.
constexpr int kDfbCancelStatus = 14;
constexpr int kDfbWaitingStatus = 0x80;
// Counted in hex digits, so a PSAM number of 8 bytes.
constexpr std::size_t kDfbKsnLength = 16;
constexpr std::size_t kDfbShortestCardNo = 9;

template <std::size_t N>
std::string dfbHex(const std::uint8_t (&field)[N], int length) {
  // The record's own length is clamped to the array, so a negative one gives an empty string and
  // one above N stops at N instead of reading past the field.
  return tavro::bytesToHex(tavro::ByteView(field, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(N)))));
}

// A text field up to its first zero byte.
template <std::size_t N>
std::string dfbText(const std::uint8_t (&field)[N], int length) {
  const auto n = static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(N)));
  std::string text(reinterpret_cast<const char*>(field), n);
  return text.substr(0, text.find('\0'));
}

}  // namespace

std::shared_ptr<BTDFB> BTDFB::sharedAudioPosInstance() {
  static platform::Singleton<BTDFB> s;
  return s.get([] { return std::make_shared<BTDFB>(); });
}

// The callback cannot be registered here: self() needs an owning shared_ptr, which exists only
// after construction.
BTDFB::BTDFB() : BTBaseManager(kPosType), cmManager_(TavroCommunicationManagerBase::getInstance()) {}

// The command API holds its callback weakly: an adapter that ends is no
// longer called.
BTDFB::~BTDFB() = default;

void registerTavroBluetoothAdapter() {
  registerReaderAdapter(BTDFB::kPosType, [] { return BTDFB::sharedAudioPosInstance(); });
}

// Works only while a shared_ptr owns the object; otherwise shared_from_this throws.
std::shared_ptr<BTDFB> BTDFB::self() { return std::static_pointer_cast<BTDFB>(shared_from_this()); }

std::shared_ptr<TavroCommunicationManagerBase> BTDFB::cmManager() const { return cmManager_; }

bool BTDFB::isConnected() const { return cmManager_->isConnected(); }

// ---- The adapter contract ----

void BTDFB::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  // Registered on every call, because detachOnMain leaves the manager without a callback.
  cmManager_->setCommunication(std::static_pointer_cast<CommunicationCallBack>(self()));
  BTBaseManager::setListener(std::move(listener));
}

void BTDFB::detachAtOnce() {
  BTBaseManager::detachAtOnce();
  setIsConnected(false);
}

void BTDFB::detachOnMain() {
  BTBaseManager::detachOnMain();
  // The callback goes before the link is closed, so this adapter is no longer registered when the
  // close happens.
  cmManager_->setCommunication({});
  cmManager_->stopSearching();
  cmManager_->closeDevice();
}

bool BTDFB::searchTakes(const ble::SimulatedPeripheral& peripheral) const {
  return !platform::stringOf(peripheral.advertisement(), ble::kAdvertisementDataLocalNameKey).empty();
}

void BTDFB::scanNewDevices() {
  stopScan_();
  scanDevice_();
}

void BTDFB::scanDevice_() {
  cmManager_->searchDevices(std::static_pointer_cast<DeviceSearchListener>(self()), kSearchTimeout);
}

void BTDFB::stopScan_() { cmManager_->stopSearching(); }

void BTDFB::connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) {
  // A device made for another kind of reader fails the cast and is ignored.
  auto reader = std::dynamic_pointer_cast<TavroBTDevice>(device);
  if (!reader) return;
  // Both captured pointers are shared, so adapter and peripheral stay alive until the blocking
  // open returns.
  auto adapter = self();
  auto peripheral = reader->peripheral();
  // The open blocks its thread until the link is up or the time-out passed.
  platform::ConcurrentQueue::global()->dispatch([adapter, peripheral] { adapter->startConnect(peripheral); });
}

void BTDFB::connectBT_UUID(const std::string&) {}

// A detach can run on the main thread while the open still blocks, when there may be no link for
// its closeDevice to end. That is why the listener is looked at again after a successful open.
void BTDFB::startConnect(const std::shared_ptr<ble::Peripheral>& peripheral) {
  const int result = cmManager_->openDevice(peripheral, std::static_pointer_cast<CommunicationCallBack>(self()),
                                            kOpenTimeout);
  if (result != 0) return;
  // Detached while the link was being opened: nobody wants it.
  if (!posDelegate()) {
    cmManager_->closeDevice();
    return;
  }
  auto adapter = self();
  platform::performOnMain([adapter] { adapter->isBTConnected(); }, true);
}

void BTDFB::getKsn_() {
  if (!isConnected()) {
    isBTNotConnect();
    return;
  }
  cmManager_->Request_GetExtKsn();
}

void BTDFB::getCardNo_() {
  if (!isConnected()) {
    isBTNotConnect();
    return;
  }
  cmManager_->Request_GetCardNo(kCardNoTimeout);
}

void BTDFB::getCardData_() {
  if (!isConnected()) {
    isBTNotConnect();
    return;
  }
  startGetCardData();
}

// Has no link check, unlike the reads, so stopping without a link does not run isBTNotConnect.
void BTDFB::stopSwipe_() { cmManager_->Request_Exit(); }

void BTDFB::startGetCardData() {
  auto order = ModelQKOrder::shareModelOrder();
  // The transaction log number's six digits read as hex: 3 bytes.
  const tavro::Bytes random = tavro::hexToBytes(order->transLogo());
  const std::string orderId = order->orderId();
  const tavro::Bytes append(orderId.begin(), orderId.end());
  // Amount and order number go out as their characters, not as binary numbers.
  const std::string amount = std::to_string(order->realAmount());
  const tavro::Bytes cash(amount.begin(), amount.end());
  const Transactioninfo info;
  cmManager_->stat_RezUzovar(1, 1, 1, 1, kControl, random, 3, cash, static_cast<int>(cash.size()), append,
                             static_cast<int>(append.size()), kCardDataTimeout, info);
}

// "A1" gives "4131".
std::optional<std::string> BTDFB::stringToHexString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return characterHex(*text);
}

std::string BTDFB::HexValue(tavro::ByteView buf, int Len) { return vcom::HexValue(buf, Len); }

// ---- The scan screen ----

void BTDFB::posDidConnect() {
  stopScan_();
  getKsn_();
  closeSearchWindow();
}

void BTDFB::posConnectCancel() {
  stopScan_();
  closeSearchWindow();
}

// ---- DeviceSearchListener ----

void BTDFB::discoverOneDevice(const std::shared_ptr<ble::Peripheral>& peripheral) {
  // Wrapped as TavroBTDevice, the type connectBT_Peripheral accepts.
  if (peripheral) didFineNewDevices({std::make_shared<TavroBTDevice>(peripheral)});
}

// ---- CommunicationCallBack ----

void BTDFB::onWaitingForCardSwipe() { didPOSStateTypeChange(1, kDfbWaitingText); }

void BTDFB::onTimeout() { didPOSStateTypeChange(2, kDfbTimeoutText); }

void BTDFB::onError(long code, const std::string&) {
  // The link lost (time-out, ended by the reader) or Bluetooth off.
  if (code != ble::Error::kConnectionTimeout && code != ble::Error::kPeripheralDisconnected &&
      code != kDfbCancelStatus) {
    return;
  }
  disConnect_();
}

// Both failures are reported whichever read was running, because the adapter does not keep track
// of that.
void BTDFB::disConnect_() {
  cmManager_->stopSearching();
  cmManager_->closeDevice();
  setIsConnected(false);
  didGetKsnFaield(kDisconnectedText);
  // A read waiting for the reader ends with it.
  didPOSStateTypeChange(2, kDisconnectedText);
}

void BTDFB::dataArrive(const TavroResult* result, int Status) {
  if (!result) {
    // No reply in time: the reader is gone.
    if (Status == -3) isBTNotConnect();
    return;
  }
  const TavroResult& r = *result;
  // Bytes 0x02 0xA0 become "02A0"; the comparisons below rely on upper case.
  const std::string code = platform::text::uppercase(tavro::bytesToHex(tavro::ByteView(r.command, 2)));
  // State 1 keeps the read waiting, state 2 ends it. A failed serial number read is also reported
  // through its own call.
  if (r.status != 0) {
    if (r.status == kDfbCancelStatus) {
      didPOSStateTypeChange(2, kDfbCancelledText);
    } else if (r.status == kDfbWaitingStatus) {
      didPOSStateTypeChange(1, kDfbWaitingText);
    } else {
      const std::string text = tavro::statusText(r.status);
      if (code == "0280") didGetKsnFaield(text);
      didPOSStateTypeChange(2, text);
    }
    return;
  }
  if (code == "0280") {
    const std::string psam = dfbHex(r.psamNo, r.psamNoLen);
    if (psam.size() == kDfbKsnLength) {
      didGetKsn(psam);
    } else {
      // The failure text is whatever digits came: 4 bytes would give 8 digits.
      didGetKsnFaield(psam);
    }
    return;
  }
  if (code == "0300") {
    // Read as text here, while cardDataArrived turns the same field into hex. Ten bytes with a
    // zero at index 8 leave 8 characters, one too few.
    const std::string cardNo = dfbText(r.cardPlaintext, r.cardPlaintextLen);
    if (r.cardPlaintextLen > 0 && cardNo.size() >= kDfbShortestCardNo) {
      didGetCardNo(cardNo);
    } else {
      didGetCardNoFaield(kDfbCardNoFailedText);
    }
    return;
  }
  if (code == "02A0") cardDataArrived(r);
}

void BTDFB::cardDataArrived(const TavroResult& r) {
  const std::string cardType = dfbHex(r.cardType, r.cardTypeLen);
  std::optional<std::string> data;
  // Any other type, even an empty one, is handled as a chip card.
  if (cardType == "00" || cardType == "02") {
    // The strings are matched by position and all have the same type, so a swapped pair would
    // still compile. The chip record below has its own order.
    data = cardDataTavroBTSwipe({dfbHex(r.trackEncryption, r.trackEncryptionLen), dfbHex(r.hardSerialNo, r.hardSerialNoLen),
                                 dfbHex(r.psamNo, r.psamNoLen), dfbHex(r.cardPlaintext, r.cardPlaintextLen),
                                 dfbHex(r.pinBlock, r.pinBlockLen), dfbHex(r.expiryDate, r.expiryDateLen),
                                 dfbHex(r.mac, r.macLen)});
  } else {
    data = cardDataTavroBTChip({dfbHex(r.data55, r.data55Len), dfbHex(r.hardSerialNo, r.hardSerialNoLen),
                                dfbHex(r.psamNo, r.psamNoLen), dfbHex(r.cardEncryption, r.cardEncryptionLen),
                                dfbHex(r.cardSerial, r.cardSerialLen), dfbHex(r.pinBlock, r.pinBlockLen),
                                dfbHex(r.expiryDate, r.expiryDateLen), dfbHex(r.mac, r.macLen)});
  }
  // A reply too short for the record's lengths is no card data.
  if (!data) {
    didGetCardDataFaield(kDfbFormatText);
    return;
  }
  // The PIN block travels inside the record; the second argument is only the fixed marker.
  didGetCardData(*data, std::optional<std::string>(kPinOnReader));
}
