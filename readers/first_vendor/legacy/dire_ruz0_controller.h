// The protocol core of the first vendor's old Bluetooth LE PIN pads (the
// one-byte protocol, client code 7). The unified EMV controller hands such
// a pad to it after Init and is its delegate; the core's operations and
// callbacks are filled in with the legacy protocol.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/legacy/legacy_core.h"

// Told of the core's state changes.
class DireRuz0ControllerDelegate {
 public:
  virtual ~DireRuz0ControllerDelegate() = default;
  virtual void onDireRuz0ControllerStateChanged(int /*state*/) {}
};

class DireRuz0Controller : public LegacyCoreBase<DireRuz0ControllerDelegate>,
                           public std::enable_shared_from_this<DireRuz0Controller> {
 public:
  static constexpr int kClientCode = 7;
  // Controller states.
  static constexpr int kStateCommLinkUninitialized = 27;
  static constexpr int kStateIdle = 28;

  static std::shared_ptr<DireRuz0Controller> sharedController();

  // The core claims the hub in the communication mode given (3: Bluetooth
  // LE): it becomes the hub's delegate, client code 7, and is idle.
  void updateControllerDelegateSetting(int communicationMode);
  int communicationMode() const { return communicationMode_.load(); }
  // Forgets the pad's device information.
  void clearDeviceProductDict();
  platform::Value deviceInfo() const;

  // The operations the unified controller hands to this core while an old
  // PIN pad is attached; the one-byte protocol fills them in.
  int getDireRuzControllerState() const { return getControllerState(); }
  void getDeviceInfo() {}
  void checkCard(const platform::Value& /*checkCardDict*/) {}
  void cancelCheckCard() {}
  void getEmvCardData() {}
  void startEmv(int /*emvOption*/) {}
  void selectApplication(int /*index*/) {}
  void cancelSelectApplication() {}
  void startPinEntry() {}
  void cancelPinEntry() {}
  void bypassPinEntry() {}
  void sendFinalConfirmResult(bool /*isConfirmed*/) {}
  void sendVerifyIDResult(bool /*isVerified*/) {}
  void sendServerConnectivity(bool /*isConnected*/) {}
  void sendOnlineProcessResult(const std::string& /*tlv*/) {}
  bool setAmount(const std::string& /*amount*/, const std::string& /*cashbackAmount*/,
                 const std::string& /*currencyCode*/, int /*transactionType*/,
                 const platform::Value& /*currencyCharacters*/) {
    return false;
  }
  void cancelSetAmount() {}
  void enableInputAmount(const platform::Value& /*inputDict*/) {}
  void enableInputAmount(const std::string& /*currencyCode*/, const platform::Value& /*currencyCharacters*/) {}
  void disableInputAmount() {}
  void encryptData(const std::string& /*data*/) {}
  void injectSessionKey(const platform::Value& /*sessionKeyDict*/) {}
  void readTerminalSetting(const std::string& /*tags*/) {}
  void updateTerminalSetting(const std::string& /*tlv*/) {}
  void startGetPhoneNumber() {}
  void cancelGetPhoneNumber() {}
  void startPrinting(int /*receipts*/, int /*printNextDataTimeout*/, int /*noPaperTimeout*/) {}
  void sendPrinterData(const platform::bytes::Bytes& /*receipt*/) {}

 private:
  DireRuz0Controller() : LegacyCoreBase(kStateCommLinkUninitialized) {}
  void changeState(int state);

  std::atomic<int> communicationMode_{0};
  mutable std::mutex infoMutex_;
  platform::Value deviceInfo_ = platform::Value::object();
};
