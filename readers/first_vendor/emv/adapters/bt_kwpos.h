// The reader facade's adapter for the first vendor's Bluetooth LE PIN pad,
// reader type 21. It finds and connects the pad (through the scan screen),
// reads the key serial number from its device information, a card number
// from a swipe, and for a payment shows the amount on the pad for the
// cardholder to confirm, reads the card and lets the pad take the PIN on
// its own keypad: card data goes to the facade with the PIN marker
// "000000". After a chip payment the online result goes back to the pad;
// a swiped card's read is ended on the pad as soon as the card is handed
// over. A lost link ends the read under way with "设备已断开"; a pad that
// cannot be connected (the link refused or timed out, the handshake never
// finished) ends the detection that waits for it, as a failed one.
//
// The facade may call from any thread; the adapter drives the pad on the
// main thread, where the pad's callbacks come too.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/ui/alert.h"
#include "readers/facade/bt_base_manager.h"
#include "readers/first_vendor/emv/dire_ruz_controller_delegate.h"

// A pad found by a scan: the same pad as another of the same identifier
// (a scan reports a pad again with every refresh).
class DireRuzPadDevice : public BTDevice {
 public:
  explicit DireRuzPadDevice(std::shared_ptr<ble::Peripheral> peripheral) : peripheral_(std::move(peripheral)) {}
  std::string name() const override { return peripheral_ ? peripheral_->name().value_or("") : std::string(); }
  bool isEqual(const BTDevice& other) const override {
    const auto* pad = dynamic_cast<const DireRuzPadDevice*>(&other);
    return pad && pad->peripheral_ && peripheral_ && pad->peripheral_->identifier() == peripheral_->identifier();
  }
  std::string identifier() const override { return peripheral_ ? peripheral_->identifier() : std::string(); }
  const std::shared_ptr<ble::Peripheral>& peripheral() const { return peripheral_; }

 private:
  std::shared_ptr<ble::Peripheral> peripheral_;
};

class BTKWPOS : public BTBaseManager, public DireRuzControllerDelegate, public ui::AlertViewDelegate {
 public:
  static constexpr int kPosType = 21;
  static constexpr int kScanTimeout = 120;
  static constexpr int kConnectTimeout = 120;
  static constexpr int kCheckCardTimeout = 30;
  static constexpr int kEmvStepTimeout = 120;
  static constexpr const char* kCurrencyCode = "156";
  // The yuan sign of the pad's characters.
  static constexpr int kYuanCharacter = 35;
  static constexpr const char* kPinOnThePad = "000000";
  static constexpr const char* kApproved = "8A023030";
  static constexpr double kBadSwipeRetryDelay = 0.8;
  static constexpr double kFinalConfirmDelay = 0.3;
  // The names a scan looks for.
  static const std::vector<std::string>& namePrefixes();

  // The one adapter, the pad's delegate.
  static std::shared_ptr<BTKWPOS> sharedAudioPosInstance();
  BTKWPOS();

  // ---- Asked by the manager and the scan screen ----
  void setListener(std::weak_ptr<NVPOSDelegate> listener) override;
  void scanNewDevices() override;
  void connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) override;
  void connectBT_UUID(const std::string& identifier) override;
  void getKsn() override;
  void getCardNo() override;
  void getCardData() override;
  // Cancels what runs: the amount on the pad, or the card read.
  void stopSwipe() override;
  // After a chip card only: the online result (none after a failure).
  void posPaySucceed(bool succeeded) override;
  void posConnectCancel() override;
  void posDidConnect() override;

  bool isGetCardNo() const { return isGetCardNo_.load(); }
  bool isIC() const { return isIC_.load(); }
  // The amount and transaction type the pad is given for the current order.
  static std::string orderAmount();
  static int orderTransactionType();

  // ---- The not-a-chip-card alert ----
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

  // ---- DireRuzControllerDelegate ----
  bool implements(DireRuzControllerDelegate::Callback callback) const override;
  void onDireRuzBTv4DeviceListRefresh(const std::optional<GA_PeripheralList>& foundDevices) override;
  void onDireRuzBTv4Connected(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void onDireRuzBTv4Disconnected() override;
  void onDireRuzBTv4ScanTimeout() override;
  void onDireRuzBTv4ConnectTimeout() override;
  void onDireRuzRequestEnableBluetoothInSettings() override;
  void onDireRuzReturnDeviceInfo(const platform::Value& deviceInfo) override;
  void onDireRuzReturnMagStripeCardNumber(int result, const std::string& cardNumber) override;
  void onDireRuzReturnEmvCardNumber(const std::string& cardNumber) override;
  void onDireRuzWaitingForCard() override;
  void onDireRuzReturnCheckCardResult(int result, const platform::Value& cardDataDict) override;
  void onDireRuzReturnCancelCheckCardResult(bool isSuccess) override;
  void onDireRuzRequestSetAmount() override;
  void onDireRuzReturnAmountConfirmResult(bool isConfirmed) override;
  void onDireRuzRequestSelectApplication(const platform::Value& applications) override;
  void onDireRuzReturnPinEntryResult(int result, const std::string& epb, const std::string& ksn) override;
  void onDireRuzRequestFinalConfirm() override;
  void onDireRuzRequestOnlineProcess(const std::string& tlv) override;
  void onDireRuzReturnTransactionResult(int result, const platform::Value& data) override;
  void onDireRuzError(int errorType, const std::string& errorMessage) override;
  void onDireRuzBatteryLow(int batteryStatus) override;

 protected:
  // Detaching: the read's stage and the link state are forgotten at once;
  // on the main thread the pad is left without a delegate, what runs on it
  // is forgotten (its delayed steps cancelled), its scan stopped and its
  // link closed.
  void detachAtOnce() override;
  void detachOnMain() override;

 private:
  // What runs on the pad, for a cancel.
  enum class Stage { Idle, Amount, Card, Transaction };

  std::shared_ptr<BTKWPOS> self();
  void showAmountOnPad();
  void startGetCardData();
  void reportCardNumber(const std::string& cardNumber);
  // A swiped card has been read: the pad is done with it and leaves its
  // "处理中..." screen, whatever the payment's outcome.
  void releasePadAfterSwipe();
  // The pad could not be connected: the detection waiting for it fails.
  void connectFailed();
  platform::TimeInterval searchTime() const override { return kScanTimeout; }
  // The search takes pads by the names it looks for.
  bool searchTakes(const ble::SimulatedPeripheral& peripheral) const override;
  void stopScanning() override;

  std::atomic<bool> isGetCardNo_{false};
  std::atomic<bool> isIC_{false};
  std::atomic<Stage> stage_{Stage::Idle};
  // Cancels sent to end a swiped card's read whose answers have not come:
  // those answers are nobody's cancel. The pad answers in order.
  std::atomic<int> releasesPending_{0};
};

// Registers the adapter for reader type 21 with the facade.
void registerBTKWPOS();
