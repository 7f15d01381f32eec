// The unified EMV reader controller: one controller for the first vendor's
// EMV readers on the audio jack and over Bluetooth LE. It claims the
// link-layer hub with client code 13, keeps the controller state and the
// communication mode, starts and stops audio, resets, and reports to its
// delegate through one dispatch method per callback (the PS_ methods),
// always on the main queue.
//
// Threads: public calls come from the main thread; the hub calls back on
// its own threads; the state record's timer and send-and-decode threads
// carry the timers and the frame generation. The controller's own fields
// are atomic or locked; everything else lives in the state record.
#pragma once

#include <any>
#include <optional>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "readers/first_vendor/emv/emv_device_cmd_temp_data.h"
#include "readers/first_vendor/emv/emv_device_console_api.h"
#include "readers/first_vendor/emv/emv_device_controller_delegate.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/emv/global/reader_turn.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

// Keys of the encryption-method dictionary (tag CD of a reader result).
inline constexpr const char* kKey_EncryptionMethod_EncryptionAlgorithm = "kKey_EncryptionMethod_EncryptionAlgorithm";
inline constexpr const char* kKey_EncryptionMethod_EncryptionMode = "kKey_EncryptionMethod_EncryptionMode";
inline constexpr const char* kKey_EncryptionMethod_PaddingMethod = "kKey_EncryptionMethod_PaddingMethod";
inline constexpr const char* kKey_EncryptionMethod_KeyManagement = "kKey_EncryptionMethod_KeyManagement";
inline constexpr const char* kKey_EncryptionMethod_TrackFormat = "kKey_EncryptionMethod_TrackFormat";
inline constexpr const char* kKey_EncryptionMethod_TrackEncoding = "kKey_EncryptionMethod_TrackEncoding";

class EmvDeviceController : public EmvDeviceConsoleApi,
                            public GA_GenericAudioControllerDelegate,
                            public RezUzova0ControllerDelegate,
                            public DireRuz0ControllerDelegate,
                            public ReaderTurn,
                            public std::enable_shared_from_this<EmvDeviceController> {
 public:
  // Controller state.
  static constexpr int kStateCommLinkUninitialized = 0;
  static constexpr int kStateIdle = 1;
  static constexpr int kStateWaitingForResponse = 2;
  static constexpr int kStatePrinting = 3;
  // Communication mode.
  static constexpr int kModeNone = 0;
  static constexpr int kModeAudio = 1;
  static constexpr int kModeBTv2 = 2;
  static constexpr int kModeBTv4 = 3;
  // API core formats.
  static constexpr int kApiCoreRezUzova0 = 1;
  static constexpr int kApiCoreDireRuz0 = 3;
  static constexpr int kApiCoreEmvDevice = 10;

  // The controller, made on first use: it makes the state record and its
  // threads, claims the hub and watches the application going to the
  // background and coming back.
  static std::shared_ptr<EmvDeviceController> sharedController();
  // The controller if it was made, without making it.
  static std::shared_ptr<EmvDeviceController> existingController();
  ~EmvDeviceController() override;

  // ---- Delegate and callback type ----
  // With no delegate the hub's delegate is cleared; with one, the link is
  // set up again first when the hub's audio resources were released. Either
  // way the callback type becomes "EmvDevice".
  void setDelegate(std::weak_ptr<EmvDeviceControllerDelegate> delegate) override;
  std::shared_ptr<EmvDeviceControllerDelegate> delegate() const;
  // "Generic", "RezUzova", "DireRuz": the generic form only; "EmvDevice":
  // the typed form as well; any other text changes nothing.
  void setCallbackType(std::string_view callbackType);
  // 1 (both forms) while the type is unset or "EmvDevice", else 0.
  int getApiCallbackFormat() const;
  bool detectDeviceChange() const { return detectDeviceChange_.load(); }
  void setDetectDeviceChange(bool detect) { detectDeviceChange_.store(detect); }
  int setAmountErrorType() const { return setAmountErrorType_.load(); }
  void setSetAmountErrorType(int value) { setAmountErrorType_.store(value); }

  // ---- Claim on the hub ----
  void initAllObject();
  // Core "EmvDevice"; the hub's delegate becomes this controller, client
  // code 13, the command table, device-change detection on.
  void updateClientSetting();
  // Back to the controller's own protocol core.
  void switchToEmvDevice();
  // 10 while the product is unknown or a TLV product, 1 for an old audio
  // reader, 3 for an old PIN pad.
  int getApiCoreFormat() const;
  bool isUnknownProduct() const;

  // ---- State and mode ----
  int getEmvDeviceControllerState() const override { return state_.load(); }
  // Whether a request of the controller's holds its reader: it waits for
  // something before another may go (waitsFor), or in a read the reader
  // waits for a person (a card, the PIN on the phone). Any thread.
  bool holdsReader();
  int getEmvDeviceState() const { return state_.load(); }
  void updateControllerState(int state);
  static std::string getControllerStateString(int state);
  void setCommMode(int mode);
  int communicationMode() const;
  bool isDevicePresent() const override;
  bool isAllowMicrophoneUsage() const;

  // ---- Audio ----
  // Refused in the Bluetooth modes; otherwise audio mode and the hub's
  // audio; on failure state 0 and mode 0.
  bool startAudio() override;
  // Audio mode only: reset, the hub's audio stopped, state 0, mode 0.
  void stopAudio() override;
  bool startGA_GenericAudioController();

  // ---- Resets and releases ----
  // Cancels the delayed work aimed at the controller on the calling
  // thread's run loop.
  void cancelAllCallbackSelector();
  void ResetTimerAndResetTempData();
  // The same, but delayed callbacks already scheduled still arrive and the
  // invalid-reply counter is kept.
  void ResetTimerAndResetTempData_WithoutCancelPerformSelector();
  // Back to the TLV core with no product known, timers and temporary data
  // reset, no amount given in advance, no history.
  void resetEmvDeviceController();
  void resetAfterAudioPluggedAndUnplugged();
  void stopEmvDevice();
  void releaseEmvDeviceController();
  // Releases the hub's audio resources once.
  void releaseAudioResource();
  // A test console that drove the controller is going: no more watching of
  // the application's notices, and the audio resources released once.
  void teardownAfterConsole() override;

  // ---- Mode errors ----
  void triggerInvalidModeError_Unknown();
  void triggerInvalidModeError_Audio();
  void triggerInvalidModeError_BTv2();
  void triggerInvalidModeError_BTv4();

  // ---- Background ----
  void WillResignActiveNotification();
  void WillEnterForegroundNotification();
  void performSelector_stopAudioAfterPressedHome();
  void stopAudioAfterPressedHome();
  void stopAudioAfterPressedHome_WithoutBackgroundError();
  void stopAudioAutomaticallyInBackground();
  void addObserver_WillEnterForegroundNotification();
  void removeObserver_WillEnterForegroundNotification();

  // ---- Send engine ----
  // The checks every operation passes before it touches the command in
  // flight: link and permissions, the Bluetooth start-up handshake, the
  // product (an operation asked for while it is unknown waits behind Init
  // and runs again by name; a second asked while one waits is refused),
  // the state and the command table. A refusal is
  // reported and nothing is sent.
  bool isAllowToSendCommand(const std::string& commandName, const std::string& functionName,
                            const platform::Value& functionInputDict);
  // The operation that waits behind the Init under way, in the words a
  // tester reads; "" when no Init is under way or nothing waits behind it.
  std::string operationWaitingBehindInit();
  // Takes a request named `words`: unless one waits for the reader's
  // answer or the reader goes on with a step of its own (its next frame
  // is certain), the controller waits for this one's from now on (its
  // state and the register's entry alike) and its token is answered; else
  // the refusal, naming what waits ("Start EMV waits for the reader's
  // next step"), and nothing changes. The token lets the request go unless
  // it is sent. While the reader prints only the receipt's data
  // (`receiptData`) is taken.
  ReaderTake takeRequest(const std::string& words, bool receiptData);
  ReaderTake takeRequest(const std::string& title) override { return takeRequest(title, false); }
  // What the controller waits for before a request may go (the answer to
  // the request sent, Init's answer, an answer still to be handed on, the
  // reader's next step, the end of a print), or "": the one decision the
  // consoles and their loops ask.
  std::string waitsFor() override;
  // The core in charge of the reader: an old reader's core while one
  // speaks to it, else this controller.
  ReaderTurn& turn();
  // The request taken has gone to be sent.
  void noteRequestSent();
  // Sends the command in flight as a new command with a new timer.
  void GenerateNewCommandAndStartNewTimer();
  void GenerateCommand(bool isResend, bool isDecreaseSendTryLeft, bool isStartNewTimer);
  // Frame generation on the send-and-decode thread.
  void GenerateCommandInSubThread();
  void GenerateCommandInSubThreadWithDelay();
  // A channel acknowledgement with the status and block indexes, sent from
  // the send-and-decode thread; a later one stored before it goes out
  // replaces it.
  void generateChannelAck(int channelStatus, int currentBlockIndex, int maxBlockIndex, std::string_view triggerFrom);
  void generateChannelAckWithDelay_NewThread();
  void generateChannelAckWithDelay();
  // The response acknowledgement of that name, sent at once; no timer.
  void generateResponseAck(const std::string& ackName);
  // Sends block `blockIndex` of the large command in allBlockData with a new
  // timer; a block with nothing left to carry is not sent.
  void genericSendBlockCommand(int blockIndex);
  // Makes `apiCommand` the large command to send block by block: blocks of
  // the reader's receive size less 10 bytes, at most 16 of them. Refused
  // with error 47 (nothing kept) when the reader's size leaves no room for
  // a byte or the command needs more than 16 blocks.
  bool setLargeCommandBlocks(const platform::bytes::Bytes& apiCommand);
  // The time-out timer on the timer thread.
  void startNewTimer(double secondsToWait, int resendCount, bool isSendNackAfterTimeout, std::string_view triggerFrom);
  void Timer_StartTimerWithMaxResendCount();
  void Timer_CheckAndNotifyTimeout();
  bool Timer_isTimeout();
  // Cancels the pending time-out checks and delayed frame generation on
  // the calling thread; stopTimerInAllThread also on the timer thread,
  // waiting for it.
  void Timer_StopTimer();
  void stopTimerInAllThread();
  void restartAudioAfterTimeout();
  // The hub started sending: the name goes into the sent history and the
  // state follows the command.
  void handleWaitingForResultCmd();
  // All tries spent: back to the TLV core with no product known, and the
  // report of the command that went unanswered.
  void handleTimeout();
  std::string getSessionToken() const { return "04E7193C5B"; }

  // ---- Receive path ----
  // Checks the API command inside a reader's channel data: ID (2 bytes),
  // status (1), body length (2, most significant first), body, CRC-8 of
  // all before it. Gives {"apiCommandID", "apiCommandData"} or
  // {"ApiCmdValidationError": "ApiCmdValidationError_Length", "_Crc" or
  // "_StopAction"}. The status is checked first: invalid session and
  // command not supported are reported at once, busy 0.12 s later on the
  // calling thread, each a StopAction; battery bits 01 report low battery
  // and the check goes on, 10 report very low battery, a StopAction.
  platform::Value validateChannelData(const platform::bytes::Bytes& data);

  // A reader's channel frame as the hub delivers it: the Bluetooth
  // start-up answer, an old-protocol frame, the power-off notice, channel
  // errors, acknowledgements and refusals, one block of a reply in several
  // blocks, or a whole reply, which is checked and decoded.
  void onDataReceived(const platform::Value& cmdDataDict) override;

  // ---- Response decoder ----
  // One valid API command ({"apiCommandID", "apiCommandData"}) from the
  // reader: named, recorded, the wait for the command in flight ended,
  // acknowledged where the reader expects it and reported through its
  // callback (most 0.12 s later on the calling thread).
  void decodeTlvCommandFormat(const platform::Value& command);
  // YES for the text "00" only.
  bool getBoolTagValue_DF35_DE(std::string_view text) const;
  // The battery percentage of a voltage text, as decimal text.
  std::string batteryVoltageToPercentage(std::string_view voltageText) const;
  // The card data of a check-card result's tags (DF41's packet, then the
  // separate tags over it).
  platform::Value decodeCheckCardData(const GA_GenericAudioController::TlvDict& tags) const;
  // Sends the first entry left of the Vovod APDU batch with the command of
  // that name; nothing when none is left.
  void sendOneVovodBatchApduCommand(const std::string& commandName);

  // ---- Product detection and protocol cores ----
  // Runs the operation that waited behind Init, by its name, with delay 0
  // on the calling thread; `label` names the caller.
  void continuePreviousCommandAfterInit(std::string_view label);
  // The operations that can wait behind Init, by name (a name ending in ":"
  // takes the saved input dictionary). The operations register here.
  using DeferredOperation = std::function<void(EmvDeviceController&, const platform::Value&)>;
  void setDeferredOperation(const std::string& name, DeferredOperation operation);
  // An old PIN pad, or a TLV product whose ID begins with "03" or "05".
  bool isDireRuz() const;
  void setLogChannelCommand(bool isLogChannelCommand) override;
  // Hands the hub and the reader to the old audio core.
  void switchToRezUzova0();
  // Hands the hub and the reader to the old PIN pad core over Bluetooth LE.
  void switchToDireRuz0_BTv4();

  // ---- The old PIN pad's core: each of its reports becomes this
  // controller's callback (emv_device_controller_bridge_dire_ruz0.cpp) ----
  // After the hand-over: the pad's firmware answer to Init, when it was the
  // frame that showed old firmware, goes to the core, whose connection
  // report it is.
  void redeliverOldPadFirmwareAnswer();
  bool implements(DireRuz0ControllerDelegate::Callback callback) const override;
  using DireRuz0ControllerDelegate::onDireRuz0BTv4DeviceListRefresh;
  using DireRuz0ControllerDelegate::onDireRuz0ReturnAmount;
  void onDireRuz0ReturnDebugMessage(const std::string& message) override;
  void onDireRuz0BatteryLow(int batteryStatus) override;
  void onDireRuz0Error(int errorType, const std::string& errorMessage) override;
  void onDireRuz0ReturnDeviceInfo(const platform::Value& deviceInfo) override;
  void onDireRuz0ReturnEmvCardDataResult(const std::string& tlv) override;
  void onDireRuz0ReturnCheckCardResult(int result, const platform::Value& cardDataDict) override;
  void onDireRuz0ReturnCancelCheckCardResult(bool isSuccess) override;
  void onDireRuz0WaitingForCard() override;
  void onDireRuz0RequestInsertCard() override;
  void onDireRuz0RequestDisplayText(int displayText) override;
  void onDireRuz0RequestClearDisplay() override;
  void onDireRuz0RequestSetAmount() override;
  void onDireRuz0RequestConfirmAmount() override;
  void onDireRuz0ReturnAmountConfirmResult(bool isConfirmed) override;
  void onDireRuz0ReturnAmount(const platform::Value& amountDict) override;
  void onDireRuz0RequestSelectApplication(const platform::Value& applications) override;
  void onDireRuz0RequestPinEntry() override;
  void onDireRuz0ReturnPinEntryResult(int result, const std::string& epb, const std::string& ksn) override;
  void onDireRuz0RequestFinalConfirm() override;
  void onDireRuz0RequestCheckServerConnectivity() override;
  void onDireRuz0RequestOnlineProcess(const std::string& tlv) override;
  void onDireRuz0ReturnReversalData(const std::string& tlv) override;
  void onDireRuz0ReturnBatchData(const std::string& tlv) override;
  void onDireRuz0RequestVerifyID(const std::string& tlv) override;
  void onDireRuz0ReturnTransactionResult(int result, const platform::Value& data) override;
  void onDireRuz0Interrupted() override;
  void onDireRuz0NoDeviceDetected() override;
  void onDireRuz0DevicePlugged() override;
  void onDireRuz0DeviceUnplugged() override;
  void onDireRuz0BTv4DeviceListRefresh(const GA_PeripheralList& foundDevices) override;
  void onDireRuz0BTv4Connected() override;
  void onDireRuz0BTv4Connected(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void onDireRuz0BTv4Disconnected() override;
  void onDireRuz0BTv4ScanTimeout() override;
  void onDireRuz0BTv4ConnectTimeout() override;
  void onDireRuz0RequestEnableBluetoothInSettings() override;
  void onDireRuz0ReturnEnableInputAmountResult(bool isSuccess) override;
  void onDireRuz0ReturnDisableInputAmountResult(bool isSuccess) override;
  void onDireRuz0RequestPrinterData(int receiptIndex, bool isReprint) override;
  void onDireRuz0ReturnPrinterResult(int result) override;
  void onDireRuz0PrinterOperationEnd() override;
  void onDireRuz0ReturnPhoneNumber(int result, const std::string& phoneNumber) override;
  void onDireRuz0ReturnEncryptDataResult(const std::string& encryptedData, const std::string& ksn) override;
  void onDireRuz0ReturnReadTerminalSettingResult(int status, const std::string& tagValue) override;
  void onDireRuz0ReturnUpdateTerminalSettingResult(int status) override;
  void onDireRuz0ReturnInjectSessionKeyResult(bool isSuccess) override;

  // ---- Command data ----
  // The tag of a name of the hub's tag map; "" (and a debug line) for a
  // name it lacks.
  std::string getTagIdByTagName(std::string_view tagName) const;
  // The first name of a tag in the map's order; "" when it has none.
  std::string getTagNameByTagID(std::string_view tagID) const;
  // The same values keyed by tag name.
  platform::Value getTlvDictWithKeyName(const platform::Value& tlvDictByTag) const;
  // One TLV item of a tag (hex text) and a value given as hex text or as
  // byte data. A value of another kind logs "Error - getTlvData - Unknown
  // type" and gives nothing; a value of 65536 bytes or more is refused with
  // error 47 and gives nothing.
  std::optional<platform::bytes::Bytes> getTlvData(std::string_view tag, const platform::Value& value);
  // Appends the item to `body`; false only when the value was refused, in
  // which case the command must not be sent.
  bool appendTlvData(platform::bytes::Bytes& body, std::string_view tag, const platform::Value& value);
  // The six fields of the encryption-method bit text ("0011000101000000")
  // as global values; {} for a text too short to cut.
  platform::Value getEncryptionMethodDict(std::string_view bits) const;
  // The field codes of such a dictionary packed into two bytes, as hex text.
  std::string getEncryptionMethodTlv(const platform::Value& encryptionMethod) const;
  // The debug sink: it keeps nothing.
  void printDebugMessage(std::string_view /*message*/) const {}
  // Local time as "mm:ss.SSS".
  std::string getCurrentTimeString() const;
  // Sends the command of that name with this body and a new timer.
  void submitTlvCommand(const std::string& commandName, const platform::bytes::Bytes& commandData);
  // Asks the reader to cancel the command of that name (DF59 with its ID).
  void genericCancel(const std::string& cancelledCommandName);

  // ---- Product detection ----
  // Sends Init (after the checks when `isCheck`); `callFrom` names the
  // caller for the debug sink.
  void init0x50() override;
  void init0x50(bool isCheck, std::string_view callFrom);
  // The command record's plain keys back to their empty values; no block
  // data, no received blocks.
  void resetAllCommandDataDict();

  // ---- Operations ----
  // Every operation runs the checks before a command (isAllowToSendCommand),
  // then acts by API core: on the controller's own protocol it sends its
  // command; on an old reader it hands the call to that reader's core.
  // Outcomes and refusals arrive only through the callbacks. An operation
  // with an argument packs it into a dictionary (the wrapper keys, or the
  // keys its Part names) and calls its _Internal form, which is the form
  // re-entered by name once Init has identified the reader.

  // Device information, key serial numbers and card reading.
  void isDeviceHere();
  void getDeviceInfo() override;
  void getDeviceInfo_Internal();
  void getKsn() override;
  // {autoSelectApplication, checkCardTimeout}.
  void getEmvCardData(const platform::Value& cardDataDict) override;
  void getEmvCardNumber(const platform::Value& cardDataDict);
  void getEmvCardData_Internal(const platform::Value& cardDataDict);
  // A swipe read only for its card number.
  void getMagStripeCardNumber() override;
  // {checkCardMode, checkCardTimeout, orderID, randomNumber,
  // pinEntryTimeout, requirePinEntry}. A card check of its own: the
  // card-number-only reading of getMagStripeCardNumber is over.
  void checkCard(const platform::Value& checkCardDict) override;
  void checkCard_Internal(const platform::Value& checkCardDict);
  void cancelCheckCard() override;

  // The EMV transaction.
  // {emvOption, terminalTime, transactionType, the six step timeouts,
  // orderID, randomNumber}.
  void startEmv(const platform::Value& startDict);
  void startEmvWithData(const platform::Value& startDict) override;
  void startEmv_Internal(const platform::Value& startDict);
  void sendTerminalTime(const std::string& terminalTime);
  void sendTerminalTime_Internal(const platform::Value& input);
  void selectApplication(int index) override;
  void selectApplication_Internal(const platform::Value& input);
  void cancelSelectApplication() override;
  void startPinEntry() override;
  void startPinEntry_Internal(const platform::Value& input);
  void sendPinEntryResult(const std::string& pin) override;
  void sendPinEntryResult_Internal(const platform::Value& input);
  void cancelPinEntry() override;
  void bypassPinEntry() override;
  void sendFinalConfirmResult(bool isConfirmed) override;
  void sendFinalConfirmResult_Internal(const platform::Value& input);
  void sendVerifyIDResult(bool isVerified) override;
  void sendVerifyIDResult_Internal(const platform::Value& input);
  void sendServerConnectivity(bool isConnected) override;
  void sendServerConnectivity_Internal(const platform::Value& input);
  void sendOnlineProcessResult(const std::string& tlv) override;
  void sendOnlineProcessResult_Internal(const platform::Value& input);

  // Amount entry.
  // {amount, cashbackAmount, currencyCode, transactionType,
  // currencyCharacters}: YES when sent, handed on or kept for later.
  bool setAmount(const platform::Value& amountDict) override;
  void cancelSetAmount() override;
  // {amountInputType 0..2, currencyCode, currencyCharacters}.
  void enableInputAmount(const platform::Value& inputDict) override;
  void enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters) override;
  void enableInputAmount_Internal(const platform::Value& input);
  void disableInputAmount() override;
  // Checks of an amount dictionary and of one amount text; on NO one error
  // has been reported.
  bool isAmountValid(const platform::Value& amountDict);
  bool validateNumberForSetAmount(const std::string& amount, const std::string& currencyCode);
  // The amount items of a valid amount dictionary (and the preset amount
  // forgotten); nothing when a currency character is refused (reported).
  std::optional<platform::bytes::Bytes> getAmountCommandData(const platform::Value& amountDict);
  // The amount in minor units as twelve (or more) digits.
  static std::string appendLeadingZeroForSetAmount(double amount, int currencyCode);
  static platform::bytes::Bytes getCommandPart_CurrencyCode(const std::string& currencyCode);
  static platform::bytes::Bytes getCommandPart_NumOfDecimalPlace(const std::string& currencyCode);
  // The glyphs of the characters in order; nothing (and a report) for a
  // list that is too long or holds a value that is no glyph's index.
  std::optional<platform::bytes::Bytes> getCommandPart_CurrencyCharacter(const platform::Value& currencyCharacters);
  static std::string getCurrencyCharacterHexString(int index);

  // Chip card APDUs, contactless cards and Vovod APDUs.
  void powerOnIcc() override;
  void powerOffIcc() override;
  // {kKey_Wrapper_EnumValue1: 2 for PKCS#7 padding, else zero padding;
  // kKey_Wrapper_StringData1: the APDU; kKey_Wrapper_IntValue1: its length}.
  void sendApdu(const platform::Value& apduDict);
  void powerOnNfc(const std::string& pollingData) override;
  void powerOnNfc_Internal(const platform::Value& input);
  void powerOffNfc() override;
  void nfcDataExchange(const std::string& data, int dataLength) override;
  void nfcDataExchange_Internal(const platform::Value& input);
  void readFelicaCardData(const std::string& data);
  void readFelicaCardData_Internal(const platform::Value& input);
  void vovodExchangeApdu(const std::string& apdu) override;
  void vovodExchangeApdu_Internal(const platform::Value& input);
  // {key: [key index, date-time field, APDU]}.
  void vovodBatchExchangeApdu(const platform::Value& batch) override;
  // The TLV text reduced to the items of the ICC data tags.
  std::string vovodGetIccData(const std::string& tlv) const;
  GA_GenericAudioController::TlvDict decodeTlv(const std::string& tlv) const override;

  // Encryption, session key, terminal settings, over-the-air data, echo,
  // phone number and printing.
  void encryptPin(const std::string& pin, const std::string& pan) override;
  void encryptPin_Internal(const platform::Value& input);
  void encryptData(const std::string& data) override;
  void encryptData_Internal(const platform::Value& input);
  // {encSK, kcv, index}.
  void injectSessionKey(const platform::Value& sessionKeyDict) override;
  void injectSessionKey_Internal(const platform::Value& input);
  void readTerminalSetting(const std::string& tags) override;
  void readTerminalSetting_Internal(const platform::Value& input);
  void updateTerminalSetting(const std::string& tlv) override;
  void updateTerminalSetting_Internal(const platform::Value& input);
  void ota(const std::string& data) override;
  void ota_Internal(const platform::Value& input);
  // {dataString}.
  void echo_Internal(const platform::Value& input) override;
  void startGetPhoneNumber() override;
  void cancelGetPhoneNumber() override;
  void startPrinting(int receipts, int printNextDataTimeout, int noPaperTimeout) override;
  void startPrinting_Internal(const platform::Value& input);
  void sendPrinterData(const platform::bytes::Bytes& receipt) override;
  void sendPrinterData_Internal(const platform::Value& input);
  // Sends the command in flight, whose whole frame may exceed a block, in
  // blocks of the reader's receive size.
  void handleSendHugeData();
  void addCommandHistory_Sent(const std::string& commandName);
  void addCommandHistory_Received(const std::string& commandName);

  // The dictionary entry point: "sendApdu" sends the APDU of the dictionary
  // and answers null; "getRezUzovaControllerState" and
  // "getDireRuzControllerState" answer the old cores' controller state;
  // any other name answers null.
  platform::Value genericEmvDeviceFunction(const EmvWrapper& input) override;

  // ---- Bluetooth ----
  // Scans for readers whose name matches one of the texts (120 s).
  void scanBTv4(const std::vector<std::string>& names);
  void scanBTv4(const std::vector<std::string>& names, int scanTimeout) override;
  // Refused in the audio and classic modes; otherwise the scan stops and
  // the found list is emptied; without a connected reader mode 0, state 0.
  void stopScanBTv4() override;
  // Connects a found reader (15 s).
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral);
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) override;
  // Connects the reader of that identifier. `uuid` is the identifier as it
  // was given: a text, or anything else, which is refused.
  void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout) override;
  std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) const override;
  void disconnectBTv4() override;
  // The classic link is inert.
  void scanBTv2(const std::vector<std::string>& /*names*/, const std::vector<std::string>& /*protocols*/) {}
  void connectBTv2(const std::string& /*accessory*/) {}
  void startBTv2(const std::vector<std::string>& /*names*/, const std::vector<std::string>& /*protocols*/) {}
  void stopBTv2() {}
  void stopScanBTv2() { stopBTv2(); }
  void disconnectBTv2() { stopBTv2(); }
  void stopBTv2AfterPowerDownCmd();
  void stopScanAndClearFoundPeripheralsBTv4();
  void resetConnectingFlagAndSelectorBTv4();
  // Bluetooth LE mode only: reset, mode 0, state 0, the hub's scan stopped
  // and its reader disconnected (reported later by the link).
  void disconnectBTv4AndResetState();
  // The start-up command of a reader just connected.
  void sendStartUpCommand();
  // Tries the peripheral being connected again (main thread).
  void reconnectBTv4();

  // ---- Callbacks: each sets the callback name, queues the generic form,
  // runs its side effects and queues the typed form when asked for ----
  void PS_onBatteryLow(EmvWrapper d);
  void PS_onError(EmvWrapper d);
  void PS_onReturnDeviceHere(EmvWrapper d);
  void PS_onReturnDeviceInfo(EmvWrapper d);
  void PS_onReturnKsn(EmvWrapper d);
  void PS_onWaitingForCard(EmvWrapper d);
  void PS_onReturnMagStripeCardNumber(EmvWrapper d);
  void PS_onReturnCheckCardResult(EmvWrapper d);
  void PS_onReturnCancelCheckCardResult(EmvWrapper d);
  void PS_onRequestDisplayText(EmvWrapper d);
  void PS_onRequestClearDisplayText(EmvWrapper d);
  void PS_onRequestTerminalTime(EmvWrapper d);
  void PS_onRequestSetAmount(EmvWrapper d);
  void PS_onRequestConfirmAmount(EmvWrapper d);
  void PS_onReturnAmountConfirmResult(EmvWrapper d);
  void PS_onReturnAmount(EmvWrapper d);
  void PS_onReturnEnableInputAmountResult(EmvWrapper d);
  void PS_onReturnDisableInputAmountResult(EmvWrapper d);
  void PS_onRequestSelectApplication(EmvWrapper d);
  void PS_onRequestPinEntry(EmvWrapper d);
  void PS_onReturnStartPinEntryResult(EmvWrapper d);
  void PS_onReturnPinEntryResult(EmvWrapper d);
  void PS_onRequestFinalConfirm(EmvWrapper d);
  void PS_onRequestVerifyID(EmvWrapper d);
  void PS_onRequestCheckServerConnectivity(EmvWrapper d);
  void PS_onRequestOnlineProcess(EmvWrapper d);
  void PS_onReturnReversalData(EmvWrapper d);
  void PS_onReturnBatchData(EmvWrapper d);
  void PS_onReturnTransactionResult(EmvWrapper d);
  void PS_onAudioInterrupted(EmvWrapper d);
  void PS_onAudioNoDeviceDetected(EmvWrapper d);
  void PS_onAudioPlugged(EmvWrapper d);
  void PS_onAudioUnplugged(EmvWrapper d);
  void PS_onBTv4DeviceListRefresh(EmvWrapper d);
  void PS_onBTv4Connected(EmvWrapper d);
  void PS_onBTv4Disconnected(EmvWrapper d);
  void PS_onBTv4ScanTimeout(EmvWrapper d);
  void PS_onBTv4ConnectTimeout(EmvWrapper d);
  void PS_onRequestEnableBluetoothInSettings(EmvWrapper d);
  void PS_onReturnPowerOnIccResult(EmvWrapper d);
  void PS_onReturnPowerOffIccResult(EmvWrapper d);
  void PS_onReturnApduResult(EmvWrapper d);
  void PS_onReturnVovodExchangeApduResult(EmvWrapper d);
  void PS_onReturnVovodBatchExchangeApduResult(EmvWrapper d);
  void PS_onReturnEncryptPinResult(EmvWrapper d);
  void PS_onReturnEncryptDataResult(EmvWrapper d);
  void PS_onReturnPowerOnNfcResult(EmvWrapper d);
  void PS_onReturnPowerOffNfcResult(EmvWrapper d);
  void PS_onReturnNfcDataResult(EmvWrapper d);
  void PS_onReturnNfcFelicaDataResult(EmvWrapper d);
  void PS_onReturnEmvCardDataResult(EmvWrapper d);
  void PS_onReturnEmvCardNumber(EmvWrapper d);
  void PS_onReturnReadTerminalSettingResult(EmvWrapper d);
  void PS_onReturnUpdateTerminalSettingResult(EmvWrapper d);
  void PS_onRequestPrinterData(EmvWrapper d);
  void PS_onReturnPrinterResult(EmvWrapper d);
  void PS_onPrinterOperationEnd(EmvWrapper d);
  void PS_onReturnPhoneNumber(EmvWrapper d);
  void PS_onReturnOtaResult(EmvWrapper d);
  void PS_onReturnInjectSessionKeyResult(EmvWrapper d);
  // Queues the generic form of a finished wrapper dictionary.
  void TriggerCallback_onEmvDeviceGenericCallback(const std::shared_ptr<const EmvWrapper>& d);

  // ---- Wrapper getters and converters (see emv_wrapper.h) ----
  int convertGlobalEmvEnumToEmvDeviceEnum(const EmvWrapper& d, std::string_view keyName) const {
    return ::convertGlobalEmvEnumToEmvDeviceEnum(d, keyName);
  }
  int convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(int index) const {
    return ::convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(index);
  }
  GlobalEmvEnum getDictData_GlobalEmvEnum(const EmvWrapper& d, std::string_view keyName) const {
    return ::getDictData_GlobalEmvEnum(d, keyName);
  }
  std::string getDictData_StringData(const EmvWrapper& d, std::string_view keyName) const {
    return ::getDictData_StringData(d, keyName);
  }
  bool getDictData_BoolValue(const EmvWrapper& d) const { return ::getDictData_BoolValue(d); }
  int getDictData_IntValue(const EmvWrapper& d, std::string_view keyName) const {
    return ::getDictData_IntValue(d, keyName);
  }
  platform::Value getDictData_DictData(const EmvWrapper& d) const { return ::getDictData_DictData(d); }
  platform::Value getDictData_ArrayData(const EmvWrapper& d) const { return ::getDictData_ArrayData(d); }

  // ---- Command table and versions ----
  std::string getCommandNameByCommandID(std::string_view commandID) const;
  std::string getApiVersion() const override;
  std::string getApiBuildNumber() const override;
  platform::Value getIntegratedApiVersion() const override;
  platform::Value getIntegratedApiBuildNumber() const override;

  // ---- GA_GenericAudioControllerDelegate ----
  // The hub's audio events: resets and the errors of the audio link.
  void onEvent(int eventCode) override;
  // Audio state 2 (sending) marks the command in flight as sent.
  void onAudioStateChange(int audioState) override;
  void onDevicePlugged() override;
  void onDeviceUnplugged() override;
  void onBTv2DeviceConnected() override;
  void onBTv2DeviceDisconnected() override;
  void onBTv2ScanTimeout(const platform::Value& names, const platform::Value& foundDevices) override;
  void onBTv2DeviceListRefresh(const platform::Value& /*names*/, const platform::Value& /*foundDevices*/) override {}
  void onBTv2Error(int code) override;
  void onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& dict) override;
  void onBTv4DeviceListRefresh(const std::shared_ptr<ble::Peripheral>& /*connected*/,
                               const GA_PeripheralList& /*foundDevices*/, const std::vector<int>& /*RSSI*/) override {}
  void onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) override;
  void onBTv4WillRestoreState(const platform::Value& dict) override;
  void onBTv4DeviceConnected() override;
  void onBTv4DidUpdateState(int state) override;
  void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& dict) override;
  void onBTv4ScanTimeout(const GA_PeripheralList& peripherals, const std::vector<int>& RSSI) override;
  void onBTv4Error(int code) override;
  void onBTv4ReceivedRSSI(int rssi) override;
  // The hub hands received frames as dictionaries and reports the links.
  bool implements(GA_GenericAudioControllerDelegate::Callback callback) const override;
  using GA_GenericAudioControllerDelegate::onDataReceived;

  // ---- RezUzova0ControllerDelegate: the old audio reader's reports passed
  // on as this controller's callbacks (all but the transaction log, advice,
  // referral and power-down, which have no callback here) ----
  bool implements(RezUzova0ControllerDelegate::Callback callback) const override;
  void onRezUzova0ReturnDebugMessage(const std::string& message) override;
  void onRezUzova0BatteryLow(int batteryStatus) override;
  void onRezUzova0Error(int errorType, const std::string& errorMessage) override;
  void onRezUzova0ReturnDeviceInfo(const platform::Value& deviceInfoDict) override;
  void onRezUzova0DeviceHere(bool isHere) override;
  void onRezUzova0ReturnKsn(const platform::Value& ksnDict) override;
  void onRezUzova0WaitingForCard() override;
  void onRezUzova0ReturnCheckCardResult(int result, const platform::Value& cardDataDict) override;
  void onRezUzova0ReturnCancelCheckCardResult(bool isSuccess) override;
  void onRezUzova0ReturnEmvCardDataResult(const std::string& tlv) override;
  void onRezUzova0ReturnEmvCardNumber(const std::string& cardNumber) override;
  void onRezUzova0RequestDisplayText(int displayText) override;
  void onRezUzova0RequestClearDisplay() override;
  void onRezUzova0RequestTerminalTime() override;
  void onRezUzova0RequestSetAmount() override;
  void onRezUzova0RequestSelectApplication(const platform::Value& applicationArray) override;
  void onRezUzova0RequestPinEntry() override;
  void onRezUzova0RequestFinalConfirm() override;
  void onRezUzova0RequestCheckServerConnectivity() override;
  void onRezUzova0RequestOnlineProcess(const std::string& tlv) override;
  void onRezUzova0ReturnReversalData(const std::string& tlv) override;
  void onRezUzova0ReturnBatchData(const std::string& tlv) override;
  void onRezUzova0RequestVerifyID(const std::string& tlv) override;
  void onRezUzova0ReturnTransactionResult(int result, const platform::Value& data) override;
  void onRezUzova0Interrupted() override;
  void onRezUzova0NoDeviceDetected() override;
  void onRezUzova0DevicePlugged() override;
  void onRezUzova0DeviceUnplugged() override;
  void onRezUzova0ReturnPowerOnIccResult(bool isSuccess, const std::string& ksn, const std::string& atr,
                                         int atrLength) override;
  void onRezUzova0ReturnPowerOffIccResult(bool isSuccess) override;
  void onRezUzova0ReturnApduResult(bool isSuccess, const std::string& apdu, int apduLength) override;
  void onRezUzova0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::string& apdu) override;
  void onRezUzova0ReturnVovodExchangeApduResult(const std::string& apdu) override;
  void onRezUzova0ReturnVovodBatchExchangeApduResult(const platform::Value& resultDict) override;
  void onRezUzova0ReturnEncryptPinResult(const std::string& epb, const std::string& ksn) override;
  void onRezUzova0ReturnEncryptDataResult(const std::string& encryptedData, const std::string& ksn) override;
  void onRezUzova0ReturnPowerOnNfcResult(bool isSuccess, const std::string& response, int responseLength) override;
  void onRezUzova0ReturnPowerOffNfcResult(bool isSuccess) override;
  void onRezUzova0ReturnNfcDataResult(int result, const std::string& data, int dataLength) override;
  void onRezUzova0ReturnFelicaCardDataResult(int result, const std::string& data) override;
  void onRezUzova0ReturnReadTerminalSettingResult(int result, const std::string& tagValue) override;
  void onRezUzova0ReturnUpdateTerminalSettingResult(int result) override;

 private:
  using Callback = EmvDeviceControllerDelegate::Callback;
  using TypedCall = std::function<void(EmvDeviceControllerDelegate&, const EmvWrapper&)>;
  struct TypedForm {
    Callback callback;
    TypedCall call;
  };

  EmvDeviceController() = default;
  void init();
  // The hub, made if need be; the one last used is remembered, so the
  // controller lets go of it when it ends without making another.
  std::shared_ptr<GA_GenericAudioController> hub() const;
  void releaseAudioResource(const std::shared_ptr<GA_GenericAudioController>& h);
  std::shared_ptr<EmvDevice_CmdTempData> record() const { return record_; }
  void reportError(GlobalEmvEnum errorType, const std::string& message);
  // Steps 1 to 4 of every callback; `effects` runs between the generic and
  // the typed forms.
  void dispatch(EmvWrapper& d, Callback callback, std::string_view callbackName,
                const std::function<void()>& effects, std::vector<TypedForm> typed);
  void queueTyped(const std::shared_ptr<const EmvWrapper>& d, TypedForm form);
  void onMain(std::function<void(EmvDeviceController&)> work);
  // The decoder's helpers.
  void performDecodedCallback(std::function<void(EmvDeviceController&)> callback, double delay);
  void reportUnknownStatusLater(const char* tag, const std::string& raw);
  int decodeStatusCode(const GA_GenericAudioController::TlvDict& tags, const char* tag, int missing);
  platform::Value decodeDeviceInfo(const GA_GenericAudioController::TlvDict& tags) const;
  std::string decodeAmountText(const GA_GenericAudioController::TlvDict& tags, std::string& currencyCode) const;
  platform::Value decodeApplicationNames(const std::string& df27) const;
  // The receive path's helpers.
  bool handleOldFirmwareFrame(const platform::Value& cmdDataDict);
  void handleInvalidReply(const platform::Value& validation);
  // The operations' helpers: the core that serves an operation once its
  // checks have passed, and reports of input errors.
  //
  // When the reader speaks through an old core, that core serves the
  // operation: `onRezUzova0` runs with the old audio reader's core,
  // `onDireRuz0` with the old PIN pad's (one generic form may serve both);
  // kNoOldCoreForm stands for a core without the operation, where it does
  // nothing. Answers whether an old core took the operation: the reader's
  // own protocol sends it only when none did.
  struct NoOldCoreForm {};
  static constexpr NoOldCoreForm kNoOldCoreForm{};
  template <typename OnRezUzova0, typename OnDireRuz0>
  bool handledByOldCore(const OnRezUzova0& onRezUzova0, const OnDireRuz0& onDireRuz0) {
    switch (getApiCoreFormat()) {
      case kApiCoreRezUzova0:
        if constexpr (!std::is_same_v<OnRezUzova0, NoOldCoreForm>) onRezUzova0(*RezUzova0Controller::sharedController());
        return true;
      case kApiCoreDireRuz0:
        if constexpr (!std::is_same_v<OnDireRuz0, NoOldCoreForm>) onDireRuz0(*DireRuz0Controller::sharedController());
        return true;
      default:
        return false;
    }
  }
  template <typename OnEither>
  bool handledByOldCore(const OnEither& onEither) {
    return handledByOldCore(onEither, onEither);
  }
  // The host's yes (00) or no (01) to the reader's question, sent as the
  // status result of the command of that name.
  void submitStatusResult(const std::string& commandName, bool yes);
  // Reports the error, making the controller idle first when `idle`.
  void reportInputError(GlobalEmvEnum errorType, const std::string& message, bool idle);
  void registerOperations();
  // The items of a start or card-check dictionary that the reader reads
  // as numbers or hex: false (one error reported) for a value they cannot
  // carry.
  bool checkTimeouts(const platform::Value& dict, std::initializer_list<const char*> keys);
  bool checkHexFields(const platform::Value& dict, std::initializer_list<const char*> keys);
  // A retry of the Bluetooth LE connection 2.1 s from now (main thread).
  void scheduleReconnectBTv4();
  void giveUpConnectingBTv4(const std::string& message);
  // Ends a Bluetooth LE start-up handshake under way: the start-up command
  // in flight, or the mark of the Init sent after its answer, no longer
  // holds back every request (a new start-up included). A reset, a
  // disconnection, the loss of the link and the time-out of either command
  // end it. Answers whether one was under way.
  bool endBluetoothHandshake();

  // The register's entries the controller holds. A command asked holds
  // "waits for its reader's answer" from GenerateCommand until its answer
  // is decoded, it times out or the controller resets; the reader's word
  // that it waits for a card, or for the PIN on the phone, holds that wait
  // for a person until the card, the PIN or the end of the read is
  // reported, or the controller resets.
  enum class PersonWait { None, Card, PinOnThePhone };
  // "the EMV reader" in the jack, "the PIN pad" over Bluetooth LE.
  std::string readerWords() const;
  void holdAnswerWait();
  void endAnswerWait();
  // Whether a command of this controller's own awaits the reader's answer.
  bool awaitsOwnAnswer();
  // What waits before a request may go, but for Init's answer and answers
  // still to be handed on (under workMutex_).
  std::string waitingLocked(bool receiptData) const;
  void releaseUnsentRequest(std::uint64_t taken);
  // A request taken for the operation under way: refused, it is reported
  // by name and false answered; taken, it is kept until the operation is
  // over and let go then unless sent.
  bool keepForThisOperation(ReaderTake take);
  // Counts one more in `count` until the pointer goes; then the controller
  // may be free.
  std::shared_ptr<void> countedWhileHeld(const std::shared_ptr<std::atomic<int>>& count);
  // An answer decoded and still to be handed on (handingOn_).
  std::shared_ptr<void> handingOnHeld() { return countedWhileHeld(handingOn_); }
  // A frame of the reader read on the hub's thread, from its arrival until
  // what follows it is settled (the next frame held, its answer handed on,
  // or nothing): meanwhile the controller is not free, for between its
  // answer's end and what its step holds next it would look free to those
  // waiting for their turn. Ends when the pointer goes.
  std::shared_ptr<void> readingFrame() { return countedWhileHeld(framesBeingRead_); }
  // A step of an exchange whose next frame is certain (a transaction's
  // step acknowledged, the last block of a command taken, a notice the
  // reader goes on after) holds "waits for its reader's next frame" until
  // a frame is decoded, the controller resets (its time-out included) or
  // the link goes; a step that asks the phone or a person holds nothing.
  void holdNextFrame();
  void endNextFrame();
  // Whether the reader has a keypad of its own (the PIN pad) that may ask
  // the cardholder before it speaks again.
  bool keypadMayAskNext() const { return communicationMode() == kModeBTv4; }
  void holdPersonWait(PersonWait wait);
  // Ends the wait for a person (only that one when `only` is not None).
  void endPersonWait(PersonWait only = PersonWait::None);
  // What a callback does to the wait for a person.
  void notePersonWait(Callback callback);

  std::mutex workMutex_;
  platform::Work answerWait_;
  platform::Work nextFrame_;
  // The request whose answer the controller waits for, in the tester's
  // words; the count of requests taken, and whether the last is unsent.
  std::string waitingRequest_;
  // The request answered last, and the one whose exchange the reader's
  // next frame goes on with, in the tester's words.
  std::string lastAnswered_;
  std::string nextFrameRequest_;
  UnsentRequest unsent_;
  // How many decoded answers are still to be handed on (each one's task
  // counts until it has run or was dropped).
  std::shared_ptr<std::atomic<int>> handingOn_ = std::make_shared<std::atomic<int>>(0);
  // How many frames are being read.
  std::shared_ptr<std::atomic<int>> framesBeingRead_ = std::make_shared<std::atomic<int>>(0);
  PersonWait personWaitKind_ = PersonWait::None;
  platform::Work personWait_;

  std::shared_ptr<EmvDevice_CmdTempData> record_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<EmvDeviceControllerDelegate> delegate_;
  std::atomic<bool> detectDeviceChange_{false};
  std::atomic<int> state_{kStateCommLinkUninitialized};
  std::atomic<int> setAmountErrorType_{0};
  // The reader was pulled from the jack and none is plugged since.
  std::atomic<bool> readerPulled_{false};
  bool observingApplication_ = false;
  // The names and time of the last Bluetooth LE scan asked for.
  std::mutex scanMutex_;
  std::vector<std::string> scanNames_;
  int scanTimeout_ = 0;
  mutable std::mutex operationsMutex_;
  std::map<std::string, DeferredOperation> deferredOperations_;
  mutable std::mutex hubMutex_;
  mutable std::weak_ptr<GA_GenericAudioController> hubInUse_;
};
