// The link-layer hub of the first vendor's readers: the one object through
// which every reader controller talks to its reader. A controller registers
// as the hub's delegate with its client code (the reader family's preset),
// starts audio, sends frames and tones over the audio jack (or over
// Bluetooth), and hears back validated frames, events and audio states.
//
// The hub owns the audio modem (session controller, remote I/O player and
// recorder, waveform generator), the frame builder and validator, a worker
// thread with its own run loop, the Bluetooth receive buffers and the
// command history. Exactly one delegate hears it: the last to register.
//
// Threads: the controllers call in from their own threads (the swiper from
// the main thread); a received audio signal is handled on the main thread,
// or on the worker thread for client code 4; Bluetooth payloads are
// analysed on the worker thread. The hub's own state is under one lock
// (never held while a delegate runs), its flags are atomic, and the shared
// instance is made once.
//
// It also carries the link layer's stateless conversions (hex, numbers,
// BER-style TLV with the reader's named card-data tags, the vendor's tag
// names, minor units, padding, check bytes, triple-DES CBC, mapping-byte
// payloads): static, callable on the class or on the hub alike; and the
// track-data packet decoders.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/condition.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_player_and_recorder.h"
#include "readers/first_vendor/link/audio/ae1_command_generator.h"
#include "readers/first_vendor/link/bluetooth/generic_btv2_controller.h"
#include "readers/first_vendor/link/bluetooth/generic_btv4_controller.h"
#include "readers/first_vendor/link/command_format_builder.h"
#include "readers/first_vendor/link/validate_signal_result.h"

// Events of the hub (onEvent).
enum GA_EventCode : int {
  GA_Event_NoDevice = 0,
  GA_Event_AudioSetupFailed = 1,
  GA_Event_AudioActivationFailed = 2,
  GA_Event_AudioDeactivationFailed = 3,
  GA_Event_AudioInterrupted = 5,
  GA_Event_ResourcesReleased = 7,
  GA_Event_AudioStopped = 8,
  GA_Event_AudioRouteReset = 9,
  GA_Event_AudioUnknownFailure = 10,
  GA_Event_OtherAudioPlaying = 11,
  GA_Event_ChecksumError = 12,
  GA_Event_LengthError = 13,
  GA_Event_FormatError = 14,
};

// Audio states (onAudioStateChange).
enum GA_AudioState : int {
  GA_AudioState_Stopped = 0,
  GA_AudioState_Idle = 1,
  GA_AudioState_Sent = 2,
  GA_AudioState_SignalStart = 3,
  GA_AudioState_SignalEnd = 4,
};

// What the hub tells its delegate. onEvent and onAudioStateChange are
// required, the others optional; the hub calls a method only when
// implements() answers true for it (the required ones by default, an
// optional one when the delegate says it implements it).
class GA_GenericAudioControllerDelegate {
 public:
  using Bytes = platform::bytes::Bytes;
  enum class Callback {
    onEvent,
    onAudioStateChange,
    onDataReceived,                  // (command, data)
    onDataReceivedWithResendByte,    // (command, data, cResendByte)
    onDataReceivedWithCmdDataDict,   // (command, data, cmdDataDict)
    onDataReceivedDict,              // (dict)
    onDevicePlugged,
    onDeviceUnplugged,
    onBTv2DeviceDetected,
    onBTv2ScanTimeout,
    onBTv2DeviceConnected,
    onBTv2DeviceDisconnected,
    onBTv2DataReceived,
    onBTv2Error,
    onBTv2DeviceListRefresh,
    onBTv4ScanTimeout,
    onBTv4DeviceConnected,
    onBTv4DeviceDisconnectedWithDict,
    onBTv4DeviceDisconnected,        // (identifier)
    onBTv4DeviceDisconnectedNoIdentifier,
    onBTv4Error,
    onBTv4DeviceListRefreshWithDict,
    onBTv4DeviceListRefresh,
    onBTv4ReceivedRSSI,
    onBTv4DidUpdateState,
    onBTv4WillRestoreState,
    onBTv4DidWriteData,
    onBTv4PeripheralRetrievedByUUID,
  };

  virtual ~GA_GenericAudioControllerDelegate() = default;
  virtual bool implements(Callback callback) const {
    return callback == Callback::onEvent || callback == Callback::onAudioStateChange;
  }

  // Audio failures, a missing reader, frame errors, audio stopped.
  virtual void onEvent(int eventCode) = 0;
  virtual void onAudioStateChange(int audioState) = 0;
  // One validated frame reaches all four data methods a delegate
  // implements, in this order.
  virtual void onDataReceived(std::uint8_t /*cmdID*/, const Bytes& /*data*/) {}
  virtual void onDataReceived(std::uint8_t /*cmdID*/, const Bytes& /*data*/, std::uint8_t /*cResendByte*/) {}
  virtual void onDataReceived(std::uint8_t /*cmdID*/, const Bytes& /*data*/,
                              const platform::Value& /*cmdDataDict*/) {}
  // The validator's fields; also the channel-level results of C11.
  virtual void onDataReceived(const platform::Value& /*cmdDataDict*/) {}
  virtual void onDevicePlugged() {}
  virtual void onDeviceUnplugged() {}
  virtual void onBTv2DeviceDetected() {}
  virtual void onBTv2ScanTimeout(const platform::Value& /*names*/, const platform::Value& /*foundDevices*/) {}
  virtual void onBTv2DeviceConnected() {}
  virtual void onBTv2DeviceDisconnected() {}
  // Declared; never sent.
  virtual void onBTv2DataReceived(std::uint8_t /*cmdID*/, const Bytes& /*data*/) {}
  virtual void onBTv2Error(int /*code*/) {}
  virtual void onBTv2DeviceListRefresh(const platform::Value& /*names*/,
                                       const platform::Value& /*foundDevices*/) {}
  virtual void onBTv4ScanTimeout(const GA_PeripheralList& /*peripherals*/, const std::vector<int>& /*RSSI*/) {}
  virtual void onBTv4DeviceConnected() {}
  virtual void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& /*dict*/) {}
  virtual void onBTv4DeviceDisconnected(const std::string& /*identifier*/) {}
  // For a delegate that takes the disconnection without the identifier.
  virtual void onBTv4DeviceDisconnected() {}
  virtual void onBTv4Error(int /*code*/) {}
  virtual void onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& /*dict*/) {}
  virtual void onBTv4DeviceListRefresh(const std::shared_ptr<ble::Peripheral>& /*connected*/,
                                       const GA_PeripheralList& /*foundDevices*/,
                                       const std::vector<int>& /*RSSI*/) {}
  virtual void onBTv4ReceivedRSSI(int /*rssi*/) {}
  virtual void onBTv4DidUpdateState(int /*state*/) {}
  virtual void onBTv4WillRestoreState(const platform::Value& /*dict*/) {}
  virtual void onBTv4DidWriteData() {}
  virtual void onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& /*peripherals*/) {}
};

class GA_GenericAudioController : public GA_ValidateSignalResultObserver,
                                  public AE1_AudioControllerObserver,
                                  public GA_GenericBTv2ControllerDelegate,
                                  public GA_GenericBTv4ControllerDelegate,
                                  public std::enable_shared_from_this<GA_GenericAudioController> {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;
  // Tag as upper-case hex text to value (or whole item) as upper-case hex
  // text.
  using TlvDict = std::map<std::string, std::string>;
  // The fields of a mapping-byte reply in order: name and length in bytes,
  // -1 for a field that carries its own one-byte length.
  using MappingFieldList = std::vector<std::pair<std::string, int>>;

  // Frames the command history keeps: a reader that keeps talking without
  // its controller ever clearing the history (a pad left connected) must
  // not make it grow for ever. The controllers ask about the last few
  // frames and about the exchange since they last cleared it, which stays
  // far within this; beyond it the oldest frames are forgotten first.
  static constexpr std::size_t kCommandHistoryLimit = 512;

  // ---- Hex and text ----
  // An odd-length text is read with a leading "0"; each pair of characters
  // gives one byte from its leading hex digits (0 when it has none).
  static Bytes hexStringToBytes(std::string_view text);
  // The first byte of hexStringToBytes; 0 for the empty text.
  static std::uint8_t hexStringToUnsignedChar(std::string_view text);
  // The leading hex digits as one number; 0 when there are none. A number
  // beyond 32 bits saturates at FFFFFFFF, answered as a 32-bit int.
  static int hexStringToInt(std::string_view text);
  // Each byte of the text as two hex digits ("" for the empty text).
  static std::string asciiStringToHexString(std::string_view text);
  // Each pair of hex digits (an odd last digit ignored) as one character
  // whose code is that byte.
  static std::string hexStringToAscii(std::string_view text);
  // Upper-case hex; "" for no bytes.
  static std::string nsDataToHexString(ByteView data);
  // Hex of the first `dataLength` bytes; "" when that is below 1.
  static std::string convertUnsignedCharArrayToString(const std::uint8_t* data, int dataLength);
  // Position (in UTF-16 units) of the first occurrence of the needle; -1
  // when absent or empty.
  static int indexOf(std::string_view needle, std::string_view originalString);
  // Whether the needle occurs (never for an empty needle).
  static bool isContainString(std::string_view text, std::string_view containString);
  // (length of the text - length with every occurrence removed) / length
  // of the needle, lengths in UTF-16 units; 0 for an empty needle.
  static int countOccurencesOfString(std::string_view text, std::string_view searchString);
  // No character outside 0-9 (the empty text is numeric).
  static bool isNumeric(std::string_view text);
  // A range of `subLength` from `fromIdx` lies in a text of `length`: both
  // not negative, fromIdx < length and fromIdx + subLength <= length.
  static bool isValidSubstringRange(int length, int fromIdx, int subLength);
  // Character i (0 to 7) "1" sets bit 7 - i; other or missing characters
  // leave it clear.
  static std::uint8_t convertBitStringToUnsignedChar(std::string_view text);

  // ---- Numbers ----
  // Bits 15-8, then bits 7-0.
  static Bytes convertIntTo2ByteData(int value);
  // The same as four upper-case hex digits (1000 gives "03E8").
  static std::string convertIntTo2ByteString(int value);
  // Each character's decimal value as one byte in hex ("12" gives "0102";
  // a character that is not a digit gives 00).
  static std::string convertIntToByteString_OneDigitToOneByte(std::string_view digits);
  // Minor-unit digits of an ISO 4217 numeric currency code; -1 for codes
  // without minor units in the table.
  static int getCurrencyMinorUnitByCurrencyCode(int currencyCode);
  // Appends n zero bytes, n = 8 - (byte count, or byte count mod 8 once the
  // text has 16 or more characters): 1 to 8 bytes.
  static std::string appendZeroPadding(std::string_view hex);
  // The same n, each appended byte being n.
  static std::string appendPKCS7Padding(std::string_view hex);
  // (length mod m) zeros, the whole length counted when m is 0.
  static std::string addLeadingZero(std::string_view text, int multipleOf);

  // ---- TLV ----
  // Parses `tlvLength` bytes. Form 0: tag to value hex; form 1: tag to the
  // whole item's hex; any other form: empty. A tag 00 ends the parse; an
  // item running past the end ends it too. A later item replaces an
  // earlier one of the same tag.
  static TlvDict convertTlvUnsignedCharDataToDict(const std::uint8_t* data, int tlvLength,
                                                  int returnDictFormat);
  static TlvDict convertTlvUnsignedCharDataToDict(const std::uint8_t* data, int tlvLength);
  static TlvDict convertTlvHexStringToDict(std::string_view hex);
  static TlvDict convertTlvDataToDict(ByteView data);
  // The bytes under "tlvData" of a dictionary.
  static TlvDict convertTlvToDict(const platform::Value& dict);
  // Tag, length (one byte up to 127, 81 nn up to 255, 82 nnnn up to
  // 65,535), value for each entry. "" for an empty dictionary, and, logged,
  // for a value of 65,536 bytes or more or a tag or value that is not
  // even-length hex.
  static std::string convertTlvDictToHexString(const TlvDict& dict);
  // The whole items whose tags are listed.
  static std::string filterTlv(std::string_view hex, const std::vector<std::string>& includeTags);
  // The tag entries plus the reader's card-data names (maskedPAN,
  // batchKsn, finalMessage ...).
  static TlvDict decodeTlv(std::string_view hex);
  // The vendor's tag names: name to tag.
  static std::map<std::string, std::string> getCustomTagDict();

  // ---- Checksums and cipher ----
  static std::uint8_t CalculateCrc8(ByteView data);
  static bool isChecksumValid_Crc8(ByteView data, std::uint8_t cChecksum);
  // The last byte is the special check byte of the bytes before it (valid
  // for no bytes at all).
  static bool validateSpCrc(ByteView data);
  // Triple DES in CBC mode with a zero vector.
  static Bytes encrypt_CBC(ByteView data, ByteView key);
  static Bytes decrypt_CBC(ByteView data, ByteView key);

  // ---- Mapping-byte command payloads ----
  // 10, the mapping-byte count N (ceil(fields / 8), at least 1; + 0x10
  // when an acknowledgement is required), the N mapping bytes (field i
  // present sets bit 7 - i mod 8 of byte i / 8), then the present values in
  // order. A field is present when its value is non-empty bytes or
  // non-empty hex text (written as its bytes); null and empty values are
  // absent. Nothing for more than 40 fields or a value of any other kind.
  static std::optional<Bytes> buildMappingByteCommandFormat(
      const std::vector<platform::Value>& fields, bool isRequireAck);
  // {"isRequireAck": bool, name: hex of the field ...} from a reply payload
  // (count byte, mapping bytes, fields); nothing for fewer than 2 bytes.
  static std::optional<platform::Value> decodeMappingByteCommandFormat(
      ByteView data, const MappingFieldList& dataKeyAndLengthArray);

  // ---- Lifetime and registration ----
  // The one hub, made once with init().
  static std::shared_ptr<GA_GenericAudioController> sharedController();
  // The hub if it exists, without making one.
  static std::shared_ptr<GA_GenericAudioController> existingController();
  GA_GenericAudioController();
  // Releases the audio resources when they are not released yet, and stops
  // the worker thread.
  ~GA_GenericAudioController() override;
  GA_GenericAudioController(const GA_GenericAudioController&) = delete;
  GA_GenericAudioController& operator=(const GA_GenericAudioController&) = delete;

  // initAllObject, then the worker thread starts (keepThreadAlive).
  void init();
  // Not released, no history, no plug reports, audio not running, client
  // code 2, audio state 0; the child objects made afresh.
  void initAllObject();
  // Releases the child objects and buffers, makes the builder, validator,
  // history, buffers, session controller, player and recorder and the
  // generator, sets the session up at the builder's volume and observes.
  virtual void initAndSetupChildController();
  std::shared_ptr<GA_GenericAudioControllerDelegate> delegate() const;
  // Stores the delegate; a delegate registering after a release rebuilds
  // everything (initAllObject).
  void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> delegate);
  // releaseAudioResource, then both Bluetooth transports detached and released.
  void releaseSharedController();
  // Stops the power tone and the audio; then, once: no more child objects
  // or observations, the session deactivated.
  void releaseAudioResource();
  void releaseBTv2Resource();
  void releaseBTv4Resource();
  // The worker thread's run loop runs while this holds.
  bool isKeepThreadAlive() const { return isKeepThreadAlive_.load(); }
  // Starts the worker thread's loop (done by init()).
  void keepThreadAlive();
  // The worker thread ends after its loop returns (nothing calls it).
  void forceExitThread();
  // The worker thread's run loop.
  std::shared_ptr<platform::RunLoop> cmdValidateThread() const;

  // ---- Client settings ----
  // The preset of the code; code 2 also allows volume forcing in the
  // background.
  void setClientCode(int code);
  // A custom preset.
  void setClientCode(int code, double inputFrequency, double outputFrequency, double outputVolume,
                     int audioCallbackCode, bool isEnableAudio, bool isEnableBTv2, bool isEnableBTv4);
  // Applies the preset: the generator's waveform and bit rate, the
  // volume, the decoder's end detection and data rates (when audio is
  // enabled); the history switch; the Bluetooth transports it enables.
  void updateClientSetting();
  void setInputFrequency(int hz);
  void setOutputFrequency(int hz);
  void setOutputVolume(double volume);
  void setSubProtocol(int version);
  void setCmdSetDictForValidation(const GA_ValidateSignalResult::CmdSetDict& dict);
  // A table that never changes, shared with the validator rather than copied.
  void setCmdSetDictForValidation(std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict> dict);
  void clearCommandHistory();
  bool detectDeviceChange() const { return detectDeviceChange_.load(); }
  void setDetectDeviceChange(bool detect);
  int objClientCode() const { return objClientCode_.load(); }
  bool isEnableCommandHistory() const { return isEnableCommandHistory_.load(); }
  void setIsEnableCommandHistory(bool enable) { isEnableCommandHistory_.store(enable); }

  // ---- Audio control ----
  // Applies the preset and activates the session; sets the session up and
  // starts the player and recorder when they are not running. False when
  // the session cannot be activated.
  bool startGA_GenericAudioController();
  // stopPlayerAndRecorderAndReset, then event 8.
  void stopGA_GenericAudioController();
  virtual void stopPlayerAndRecorderAndReset();
  // The next start sets the session up and starts the player again.
  void forceResetIsStartedAudioPlayerAndRecorder();
  // Cancels the hub's delayed work, drops the validator's partial result,
  // audio state 1.
  void clearChildControllerTempData();
  void startPowerSignal();
  void stopPowerSignal();
  // The resources are there (else event 7), a reader is in the jack (else
  // event 0), the session activates and the audio runs.
  bool isPassedSignalGenerateChecking();
  bool isDevicePresent() const;
  bool isAllowMicrophoneUsage() const;
  bool IsOtherAudioIsPlaying() const;
  // Cancels the delayed work aimed at the hub on the calling thread's loop.
  void cancelAllCallbackSelector();
  bool isReleasedAudioResource() const { return isReleasedAudioResource_.load(); }
  bool isStartedAudioPlayerAndRecorder() const { return isStartedAudioPlayerAndRecorder_.load(); }
  int audioState() const { return audioState_.load(); }

  // ---- Audio transmission ----
  void GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut);
  void GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut, int commandFormat);
  // The frame as client code `clientCode` writes it, whichever client the
  // hub serves now: an answer a client made for its reader (an old
  // reader's acknowledgement) still reaches the reader in its own framing
  // when another client took the hub in between.
  void GenerateCommandForClient(int clientCode, std::uint8_t cmdID, bool isResend, const Bytes& dataOut);
  // Client code 13: the channel frame of the command dictionary.
  void GenerateAudioCommand(const platform::Value& command);
  // A prefix tone of the frequency and duration, then the frame.
  void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, std::uint8_t cCmdId,
                                   bool isResend, const Bytes& dataOut);
  // The same in a command format; client code 0 enciphers format-2 payloads.
  void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, std::uint8_t cCmdId,
                                   bool isResend, const Bytes& dataOut, int commandFormat);
  void GenerateTone_Frequency(double frequency, double playTimeInSecond);
  void GenerateTone_Frequency(double frequency, double playTimeInSecond1, double frequency2,
                              double playTimeInSecond2);
  double getSignalPlayingTime() const;

  // ---- Information ----
  static std::string getGA_GenericAudioControllerVersion();
  std::string getAudioEngineVersion() const;
  std::string getAudioDecoderVersion() const;
  std::string getDebugHexString_SendByte() const;
  std::string getDebugHexString_ReceivedByte() const;
  double receivedFrequency() const { return receivedFrequency_.load(); }
  void setReceivedFrequency(double hz) { receivedFrequency_.store(hz); }
  Bytes receivedAudioData() const;
  std::optional<Bytes> getChannelData_C11(const platform::Value& command);
  // The history, oldest first (at most kCommandHistoryLimit frames).
  std::vector<platform::Value> commandHistory() const;
  std::shared_ptr<GA_CommandFormatBuilder> objCommandFormatBuilder() const;
  std::shared_ptr<GA_ValidateSignalResult> objValidateSignalResult() const;
  std::shared_ptr<AE1_AudioController> objAudioController() const;
  std::shared_ptr<AE1_AudioPlayerAndRecorder> objAudioPlayerAndRecorder() const;
  std::shared_ptr<AE1_CommandGenerator> objAudioCommandGenerator() const;

  // Foreground handling is the controllers' business: these do nothing.
  void addObserver_WillResignActiveNotification() {}
  void addObserver_WillEnterForegroundNotification() {}
  void Notif_WillResignActive() {}
  void Notif_WillEnterForeground() {}

  // ---- Receiving ----
  // Keeps a copy as receivedAudioData and validates it in the client
  // code's format (client code 2 and unknown codes drop it).
  void validateSignalResult(int length, const Bytes& byteResult, bool isBTv2Data);
  void addObserverForKvoAndNotifCenter();
  void removeObserverForKvoAndNotifCenter();
  void observeValueForKeyPath(std::string_view keyPath, GA_ValidateSignalResult& object) override;
  void observeValueForKeyPath(std::string_view keyPath, AE1_AudioController& object) override;
  void KvoResultHandler_AudioController();
  void KvoResultHandler_ValidateSignalResult();
  void decoderStateChangeHandler_SignalStart();
  void decoderStateChangeHandler_SignalEnd();
  void performInMainThread_SignalStart();
  void performInMainThread_SignalEnd();
  // clearChildControllerTempData, then the event.
  void TriggerCallback_AudioError(int eventCode);
  // 0 plugged, 1 unplugged, 2 no device.
  void TriggerCallback_DeviceDetection(int detection);
  void TriggerCallback_AudioStateChange(int state);

  // ---- Track-data packets ----
  // The card-data dictionary of a packet by its FormatID; nothing for an
  // unknown FormatID; {"Error": ...} for a failed check or a short packet.
  std::optional<platform::Value> decodeTrackDataPacketFormat(const Bytes& packet) const;
  // FormatID 0x65.
  platform::Value decodeTrackDataPacketFormat_TlvFormat(const Bytes& packet) const;
  // Tag byte to value hex.
  static std::map<int, std::string> decodeCardDataTlv(const Bytes& data);
  // Deciphered / enciphered with the link layer's fixed key.
  static Bytes getTempData1(std::string_view hex);
  static Bytes getTempData2(const Bytes& data);
  static Bytes getTempData3(const Bytes& data);

  // ---- Bluetooth: pass-through ----
  bool isBTv2DeviceConnected() const;
  void stopBTv2ConnectionAndReleaseResource();
  void scanBTv2Device(const std::vector<std::string>& names,
                      const std::vector<std::string>& protocolStringArray, int pollingTimeout);
  void connectBTv2(const std::string& accessory);
  void scanAndConnectFirstMatch(const std::vector<std::string>& names,
                                const std::vector<std::string>& protocolStringArray, int pollingTimeout);
  void performSelector_sendBTv2Data(const Bytes& data);
  bool isBTv4DeviceConnected() const;
  void stopScanBTv4();
  void disconnectBTv4();
  void clearFoundPeripherals();
  void readRssiOfConnectedDevice();
  void scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout, int minRSSI,
                       double refreshInterval);
  void scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout, int minRSSI);
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral);
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int characteristicNotFoundTimeout);
  std::optional<GA_PeripheralList> retrievePeripheralsWithUUID(const std::string& uuid);
  std::optional<GA_PeripheralList> retrieveConnectedPeripheralsWithServices(
      const std::vector<std::string>& serviceUUIDs);
  bool isConnectingPeripheral() const;
  bool isBluetoothEnabled() const;
  bool isBluetoothUnsupported() const;
  bool isCBCentralManagerStatePoweredOff() const;
  std::shared_ptr<ble::Peripheral> getConnectedPeripheral() const;
  static std::string convertPeripheralUUIDToNSString(const std::shared_ptr<ble::Peripheral>& peripheral);
  static void setDelayForWriteWithoutResponse(double interval);
  // YES: writes without response (also for the peripheral service).
  static void selectWriteWithOrWithoutResponse(bool withoutResponse);
  static bool isWriteWithoutResponse();
  // The fragment size of client code 11 (80 by default).
  static void setBleSubDataSize(int size);
  static int bleSubDataSize();

  // ---- Bluetooth: sends ----
  void sendBTv2Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut);
  void sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut);
  void sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut, int commandFormat);
  // A command dictionary of the unified EMV controller (client code 13).
  void sendBTv4Data(const platform::Value& command);
  // AA, the bytes with AA, BB and CC escaped by CC, BB.
  static Bytes byteStuffing(const Bytes& data);
  // The Bluetooth LE fragments of a C08 frame (its first byte dropped).
  static std::vector<Bytes> repackageForC08_BLE_Array(const Bytes& frame);
  // (0 - the sum of the first `length` bytes) & 0xFF.
  static std::uint8_t calculateC08_BleChecksum(const std::uint8_t* buffer, int length);
  bool isWritingValueBlock() const { return isWritingValueBlock_.load(); }

  // ---- Bluetooth: receive analysis (the worker thread) ----
  // A Bluetooth LE payload in the format of the client code in force now.
  void analyseBTv4Data(const Bytes& data);
  void handleAnalyseByteStuffingDataForBT(const Bytes& data);
  void validateByteStuffingForBT();
  static bool validateHeaderForBT(std::string_view hex);
  static bool validateFooterForBT(std::string_view hex);
  void handleAnalyseByteStuffingData_C11(const Bytes& data);
  void clearTempReceivedBTDataAfterDelay();
  void handleAnalyseByteStuffingData_C08(const Bytes& data);
  void handleAnalyseByteStuffingData_C08_Level2(const Bytes& fragment);
  void validateByteStuffing_C08(const Bytes& fragment);
  void handleAnalyseByteStuffingData_C10(const Bytes& data);
  void handleAnalyseByteStuffingData_C10_Level2(const Bytes& frame);
  void cleartempReceivedBTData();
  void cleartempReceivedLevel2_BTData();
  Bytes tempReceivedBTData() const;
  Bytes tempReceivedLevel2_BTData() const;

  // ---- GA_GenericBTv2ControllerDelegate ----
  void onBTv2DeviceDetected() override;
  void onBTv2OpenedSession() override;
  void onBTv2ScanTimeout(const platform::Value& names, const platform::Value& foundDevices) override;
  void onBTv2DeviceDisconnected() override;
  void onBTv2DataReceived(const Bytes& data) override;
  void onBTv2Error(int code) override;
  void onBTv2DeviceListRefresh(const platform::Value& names, const platform::Value& foundDevices) override;

  // ---- GA_GenericBTv4ControllerDelegate ----
  void onBTv4ScanTimeout(const GA_PeripheralList& peripherals, const std::vector<int>& RSSI) override;
  void onBTv4DeviceConnected() override;
  void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& dict) override;
  void onBTv4DeviceDisconnected(const std::string& identifier) override;
  void onBTv4DataReceived(const Bytes& data) override;
  void onBTv4Error(int code) override;
  void onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& dict) override;
  void onBTv4DeviceListRefresh(const std::shared_ptr<ble::Peripheral>& connected,
                               const GA_PeripheralList& foundDevices, const std::vector<int>& RSSI) override;
  void onBTv4ReceivedRSSI(int rssi) override;
  void onBTv4DidWriteValue() override;
  void onBTv4DidUpdateState(int state) override;
  void onBTv4WillRestoreState(const platform::Value& dict) override;
  void onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) override;

 protected:
  // The child objects, copied out under the lock.
  struct Children {
    std::shared_ptr<GA_CommandFormatBuilder> builder;
    std::shared_ptr<GA_ValidateSignalResult> validator;
    std::shared_ptr<AE1_AudioController> audioController;
    std::shared_ptr<AE1_AudioPlayerAndRecorder> player;
    std::shared_ptr<AE1_CommandGenerator> generator;
  };
  Children children() const;
  void setChildren(Children children);
  // Empties the history and both Bluetooth buffers (a fresh set-up).
  void resetBuffers();
  void setStartedAudioPlayerAndRecorder(bool started) { isStartedAudioPlayerAndRecorder_.store(started); }

 private:
  // Calls the delegate's method when it implements it.
  template <class Call>
  void callDelegate(GA_GenericAudioControllerDelegate::Callback callback, Call&& call);
  void appendHistory(platform::Value entry);
  void resetDebugTexts();
  // The frame of a one-byte-protocol command for audio (preamble and
  // dummy bytes) in the client code's format.
  std::optional<Bytes> audioFrame(std::uint8_t cmdID, bool isResend, const Bytes& dataOut,
                                  int commandFormat, bool useFormat);
  // Plays the frame of client code `client`. It takes the place of a frame
  // of the same client still playing (a newer command supersedes it), but
  // follows a frame of another client still playing, so that the reader
  // of an exchange the hub was handed away from still hears its last
  // frame whole.
  void playFrame(const Children& c, const Bytes& frame, std::optional<double> prefixFrequency,
                 double prefixSeconds, int client);
  void startFrame(const Children& c, const Bytes& frame, std::optional<double> prefixFrequency,
                  double prefixSeconds);
  // Looks again soon whether the generator is free for the queued frames;
  // plays them in turn; drops them when the audio stops.
  void scheduleQueuedFrames(const std::shared_ptr<platform::RunLoop>& loop);
  void playQueuedFrames();
  void dropQueuedFrames();
  int waveLength(const Children& c, std::size_t frameBytes) const;
  // Sends a frame that `build` writes for client code `client`: nothing
  // when the signal checks fail, a warning when no frame can be written;
  // otherwise the frame is played, goes into the history, and is reported
  // sent when it is the current client's.
  void sendFrame(const std::function<std::optional<Bytes>(const Children&)>& build, int client,
                 platform::Value historyEntry, const char* noFrameLog);
  // Runs the analysis on the worker thread without waiting.
  void onWorker(std::function<void(GA_GenericAudioController&)> work);
  void forwardOnMain(std::function<void(GA_GenericAudioControllerDelegate&)> call,
                     GA_GenericAudioControllerDelegate::Callback callback);
  // Waits (steps of `step` seconds) while a write awaits its confirmation
  // and the reader stays connected.
  void waitForWriteConfirmation(double step);
  void wakeWriters();
  // The delayed look at a stuffed buffer: when it comes before its due
  // time (payloads came meanwhile), it waits again for the rest.
  void scheduleStuffedCheck(double delay);

  mutable std::mutex mutex_;
  // Under mutex_:
  std::weak_ptr<GA_GenericAudioControllerDelegate> delegate_;
  Children children_;
  std::deque<platform::Value> commandHistory_;
  Bytes receivedAudioData_;
  Bytes tempReceivedBTData_;
  Bytes tempReceivedLevel2_BTData_;
  bool observing_ = false;
  // The delayed look at the stuffed buffer: pending, and when it is due.
  bool stuffedCheckPending_ = false;
  double stuffedCheckDue_ = 0;
  // Frames waiting for the one playing to end, and how many looks the
  // first of them has waited.
  struct QueuedFrame {
    Bytes frame;
    std::optional<double> prefixFrequency;
    double prefixSeconds = 0;
    int client = 0;
  };
  std::deque<QueuedFrame> queuedFrames_;
  int queuedFrameWaits_ = 0;
  int playingFrameClient_ = -1;

  std::atomic<bool> detectDeviceChange_{false};
  std::atomic<int> audioState_{0};
  std::atomic<int> objClientCode_{2};
  std::atomic<bool> isReleasedAudioResource_{false};
  std::atomic<bool> isStartedAudioPlayerAndRecorder_{false};
  std::atomic<bool> isEnableCommandHistory_{false};
  std::atomic<bool> isKeepThreadAlive_{false};
  std::atomic<bool> isWritingValueBlock_{false};
  std::atomic<double> receivedFrequency_{0};
  std::unique_ptr<platform::Thread> cmdValidateThread_;
  // Sends waiting for a write confirmation wait here.
  platform::Condition written_;
};

template <class Call>
void GA_GenericAudioController::callDelegate(GA_GenericAudioControllerDelegate::Callback callback,
                                             Call&& call) {
  auto d = delegate();
  if (d && d->implements(callback)) call(*d);
}
