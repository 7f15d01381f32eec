// The protocol core of the first vendor's old audio-jack EMV readers (the
// one-byte protocol, client code 4). The unified EMV controller hands such
// a reader to it after Init and is its delegate; the core's operations
// and callbacks are filled in with the legacy protocol.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "readers/first_vendor/legacy/legacy_core.h"

// Told of the core's state changes.
class RezUzova0ControllerDelegate {
 public:
  virtual ~RezUzova0ControllerDelegate() = default;
  virtual void onRezUzova0ControllerStateChanged(int /*state*/) {}
};

class RezUzova0Controller : public LegacyCoreBase<RezUzova0ControllerDelegate>,
                            public std::enable_shared_from_this<RezUzova0Controller> {
 public:
  static constexpr int kClientCode = 4;
  // Controller states.
  static constexpr int kStateCommLinkUninitialized = 0;
  static constexpr int kStateIdle = 1;

  static std::shared_ptr<RezUzova0Controller> sharedController();

  // The core claims the hub: it becomes the hub's delegate, client code 4.
  void updateControllerDelegateSetting();
  // Starts the hub's audio; the state becomes idle, or stays uninitialised
  // when the audio does not start.
  bool startAudio();
  // The amount given before the reader asks for it; the core sends it when
  // the reader does.
  void setAmount(const platform::Value& amountDict);
  platform::Value presetAmount() const;

  // The operations the unified controller hands to this core while an old
  // audio reader is attached; the one-byte protocol fills them in.
  int getRezUzova0ControllerState() const { return getControllerState(); }
  void isDeviceHere() {}
  void getDeviceInfo() {}
  void getKsn() {}
  void getEmvCardData() {}
  void getEmvCardNumber() {}
  void checkCard(const platform::Value& /*checkCardDict*/) {}
  void cancelCheckCard() {}
  void startEmv(int /*emvOption*/) {}
  void startEmvWithData(const platform::Value& /*startDict*/) {}
  void sendTerminalTime(const std::string& /*terminalTime*/) {}
  void selectApplication(int /*index*/) {}
  void cancelSelectApplication() {}
  void sendPinEntryResult(const std::string& /*pin*/) {}
  void cancelPinEntry() {}
  void bypassPinEntry() {}
  void sendFinalConfirmResult(bool /*isConfirmed*/) {}
  void sendVerifyIDResult(bool /*isVerified*/) {}
  void sendServerConnectivity(bool /*isConnected*/) {}
  void sendOnlineProcessResult(const std::string& /*tlv*/) {}
  void cancelSetAmount() {}
  void powerOnIcc() {}
  void powerOffIcc() {}
  void sendApdu(const std::string& /*apdu*/, int /*apduLength*/) {}
  void sendApduWithPkcs7Padding(const std::string& /*apdu*/) {}
  void powerOnNfc(const std::string& /*pollingData*/) {}
  void powerOffNfc() {}
  void nfcDataExchange(const std::string& /*data*/, int /*dataLength*/) {}
  void readFelicaCardData(const std::string& /*data*/) {}
  void vovodExchangeApdu(const std::string& /*apdu*/) {}
  void vovodBatchExchangeApdu(const platform::Value& /*batch*/) {}
  void encryptPin(const std::string& /*pin*/, const std::string& /*pan*/) {}
  void encryptData(const std::string& /*data*/) {}
  void readTerminalSetting(const std::string& /*tags*/) {}
  void updateTerminalSetting(const std::string& /*tlv*/) {}

 private:
  RezUzova0Controller() : LegacyCoreBase(kStateCommLinkUninitialized) {}
  void changeState(int state);

  mutable std::mutex amountMutex_;
  platform::Value presetAmount_ = platform::Value::object();
};
