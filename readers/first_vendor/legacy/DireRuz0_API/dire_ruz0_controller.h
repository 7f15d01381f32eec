// The protocol core of the first vendor's old PIN pads: the one-byte
// command protocol (client code 7 of the link-layer hub) over Bluetooth LE,
// classic Bluetooth or the audio jack. The unified EMV controller hands a
// pad with old firmware to it and is its only delegate.
//
// Every operation follows one road: the checks before sending, the command
// stored in the state record, then the send engine, which sends it on the
// mode's transport from the send-and-decode thread, arms a reply timer on
// the timer thread when the hub reports the frame gone, resends within the
// command's budget and reports a final time-out. The pad's frames come back
// through the hub, are decoded one at a time on the send-and-decode thread
// (acknowledged, filtered for repeats, joined from pieces) and reported to
// the delegate on the main queue.
//
// Threads: public calls come from the main thread; the hub calls in from its
// own threads. The controller's own fields are atomic or locked; everything
// else lives in the state record, which is locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/global/reader_turn.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_cmd_temp_data.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller_delegate.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_format_protocol.h"
#include "readers/first_vendor/legacy/legacy_core.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

class DireRuz0Controller : public LegacyCoreBase<DireRuz0ControllerDelegate>,
                           public ReaderTurn,
                           public std::enable_shared_from_this<DireRuz0Controller> {
 public:
  using Bytes = platform::bytes::Bytes;
  using Callback = DireRuz0ControllerDelegate::Callback;

  static constexpr int kClientCode = 7;
  // Controller states (GlobalEmvEnum).
  static constexpr int kStateCommLinkUninitialized = 27;
  static constexpr int kStateIdle = 28;
  static constexpr int kStateWaitingForResponse = 29;
  static constexpr int kStatePrinting = 30;
  // Communication modes.
  static constexpr int kModeNone = 0;
  static constexpr int kModeAudio = 1;
  static constexpr int kModeBTv2 = 2;
  static constexpr int kModeBTv4 = 3;

  // The controller, made on first use: idle in Bluetooth LE mode, the hub
  // claimed.
  static std::shared_ptr<DireRuz0Controller> sharedController();
  ~DireRuz0Controller() override;

  // ---- Creation, the hub and the delegate ----
  // Not released, not connecting, no retry, mode 0; set-amount error 45;
  // the hub claimed; state 28; mode 3.
  void initAllObject();
  // The hub's delegate becomes this core: client code 7, the command
  // table for validation, device-change detection on.
  void updateClientSetting();
  // The same without device-change detection; a mode 0 to 3 is stored;
  // state 28 in every case. In Bluetooth LE mode with a pad connected (the
  // unified controller hands over a pad whose Init showed old firmware),
  // the pad's firmware answer is awaited then (awaitFirmwareAnswer).
  void updateControllerDelegateSetting(int communicationMode);
  // With no delegate the hub's delegate is cleared; with one, the core is
  // set up again first when the hub released its resources.
  void setDelegate(std::weak_ptr<DireRuz0ControllerDelegate> delegate);
  using LegacyCoreBase::delegate;
  // "firmwareVersion" back to "0".
  void clearDeviceProductDict();
  platform::Value unifiedDeviceInfoDict() const;
  // Releases the hub once: pending delayed work cancelled, the hub stopped,
  // its delegate cleared and its resources released.
  void releaseAudioResource();
  // Stops the scan, disconnects, stops the core and its audio.
  void releaseDireRuz0Controller();
  int setAmountErrorType() const { return setAmountErrorType_.load(); }
  void setSetAmountErrorType(int value) { setAmountErrorType_.store(value); }

  // ---- Mode, audio, state ----
  void setCommMode(int mode);
  int communicationMode() const;
  // Refused in the Bluetooth modes (error 63 or 64); otherwise audio mode
  // and the hub's audio: started, state 28 (29 and 30 kept); refused, state
  // 27 and mode 0.
  bool startAudio();
  // Audio mode only: reset, the hub stopped, state 27, mode 0.
  void stopAudio();
  // Reset and the hub stopped, in any mode.
  void stopDireRuz0();
  bool isDevicePresent() const;
  bool isAllowMicrophoneUsage() const;
  void triggerInvalidModeError_Unknown();
  void triggerInvalidModeError_Audio();
  void triggerInvalidModeError_BTv2();
  void triggerInvalidModeError_BTv4();
  int getDireRuzControllerState() const { return getControllerState(); }
  int getDireRuz0State() const { return getControllerState(); }
  void updateControllerState(int state);
  static std::string getControllerStateString(int state);
  // Delayed work cancelled, timers stopped everywhere, the per-command
  // state cleared, the hub's history cleared, state 28.
  void ResetTimerAndResetTempData();
  // The same, and the preset amount dropped.
  void resetDireRuz0Controller();
  // Has no effect.
  void setDetectDeviceChange(bool /*detect*/) {}
  std::string getApiVersion() const { return ""; }
  std::string getApiBuildNumber() const;
  platform::Value getIntegratedApiVersion() const;
  platform::Value getIntegratedApiBuildNumber() const;
  bool isSupportNewCommandFormat() const { return false; }
  // The debug sink: it keeps nothing.
  void printDebugMessage(std::string_view /*message*/) const {}

  // ---- The send engine ----
  // The checks before a command, the one place that decides a request may
  // go: released resources set up again, Bluetooth off in mode 3 (the
  // delegate asked to enable it), a name the table lacks (error 54), no pad
  // to send to (error 53, naming the request); then the request is taken
  // (see takeRequest), the timers stopped and the hub claimed.
  bool isPassedCheckingBeforeSendCommand(const std::string& commandName);
  // The request a command is, in the words a tester reads on the console:
  // the name its caller gives it ("Loop Device Info"), else its console
  // title ("Device Info", "Print"); the command's own name when it has
  // none.
  static std::string requestWords(std::string_view commandName);
  // The request the core waits for the pad's answer to, in a tester's
  // words; "" while it waits for none.
  std::string waitingRequest() const;
  // A request of no exchange under way, named `title`, taken as a command
  // is (see takeCommand); its token gives it back unless it is sent.
  ReaderTake takeRequest(const std::string& title) override;
  // What the core waits for ("Print waits for the pad to print"), or "".
  std::string waitsFor() override;
  // Sends (or resends) the command in the record from the send-and-decode
  // thread, after the mode's delay. A new command whose frame does not go
  // out while the link is up ends at once: reset, state 28, error 54
  // naming the request.
  void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
  void resendCmdByCmdName();
  void GenerateCommandUsingTempDataWithDelay_NewThread();
  void GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
  // Runs `send` after `delay` (cancelled by `selector`), holding the work
  // of sending meanwhile.
  void sendLater(std::string_view selector, double delay, void (DireRuz0Controller::*send)());
  void GenerateCommandUsingTempDataWithDelay();
  void GenerateCommandUsingTempDataWithDelay_isResend();
  // The hub sent a frame: the reply timer of the command's wait and budget.
  void handleWaitingForResultCmd();
  void Timer_StartTimerWithMaxResendCount();
  bool Timer_isTimeout();
  void Timer_CheckAndNotifyTimeout();
  void Timer_StopTimer();
  void stopTimerInAllThread();
  // The final time-out: reset, then the command's report (by default
  // error 54 naming the request the pad did not answer).
  void handleTimeout();
  // A pad handed over connected: its firmware answer (the connection
  // report) is awaited as the answer to the firmware query 0x50, in state
  // 29. When it does not come whole in time, the query goes again
  // (resent); once that is spent, the pad is let go: the disconnection and
  // BTv4FailToStart "Init command no response" are reported. A frame that
  // fails its check meanwhile is the answer damaged on the way: nothing is
  // reset or reported for it, the wait asks again. The connection report,
  // a reset and any other command end the wait.
  void awaitFirmwareAnswer();
  bool isAwaitingFirmwareAnswer() const { return awaitingFirmwareAnswer_.load(); }
  void cancelAllCallbackSelector();
  // The wait for a card after an acknowledged check card: state 28 and a
  // timer of the check-card time-out + 10 s without resend.
  void performSelector_onWaitingForCard();
  // The acknowledgement of one received frame, sent once the decoding has
  // returned to the run loop; it carries that frame's own two bytes.
  void GenerateAckWithDelay_NewThread(const Bytes& ackData);
  void GenerateAckWithDelay(const Bytes& ackData);
  bool isWaitingResultCmdAndReceivedAck() const;
  bool isReceivedDuplicatedCmd(const std::string& receivedCmdName, std::uint8_t cResendByte) const;
  bool isAlreadyCheckCard() const;
  bool isReceivedIncorrectCmd(const std::string& receivedCmdName) const;
  static bool isCmdSeparatedIntoPieces(std::string_view commandName);
  static std::string getCmdNameByCmdID(std::uint8_t cmdID);
  static std::optional<std::uint8_t> getCmdIdByCmdName(std::string_view commandName);
  static int countOccurencesOfString(std::string_view text, std::string_view searchString);
  static Bytes longIntToNSData(std::int64_t value);
  static void appendTagDataToCmdDataWithTagId(const std::uint8_t* tagId, Bytes& cmdData, std::string_view hexString);
  static GA_GenericAudioController::TlvDict decodeTlv(std::string_view hex);
  static GA_GenericAudioController::TlvDict convertTlvHexStringToDict(std::string_view hex);

  // ---- Operations ----
  void readTerminalSetting(const std::string& tlv);
  void updateTerminalSetting(const std::string& tlv);
  void startGetPhoneNumber();
  void cancelGetPhoneNumber();
  void getDeviceInfo();
  // "checkCardMode" 2 sends mode byte 01, 1 sends 02; nothing else adds one.
  void checkCard(const platform::Value& dict);
  void checkCard();
  void startSwipe();
  void cancelCheckCard();
  // 34 starts with forced online, anything else a plain start.
  void startEmv(int emvOption);
  void selectApplication(int index);
  void cancelSelectApplication();
  void bypassPinEntry();
  void cancelPinEntry();
  void startPinEntry();
  void getEmvCardData();
  void sendVerifyIDResult(bool isSuccess);
  void sendServerConnectivity(bool isConnected);
  void sendOnlineProcessResult(const std::optional<std::string>& tlv);
  // 96 sends 01, anything else 00.
  void sendReferProcessResult(int referralResult);
  void cancelReferProcess();
  void sendFinalConfirmResult(bool isConfirmed);
  // Twelve digits YYMMDDhhmmss.
  void sendTerminalTime(const std::string& terminalTime);
  void BTv4PowerOff();
  void keyInjection(const std::string& hex);
  // {"index": number, "encSK": hex, "kcv": hex}.
  void injectSessionKey(const platform::Value& dict);
  // Whole multiples of 8 bytes, at most 255 pieces of 240 bytes.
  void encryptData(const std::string& hex);
  void sendCommand_encryptData(int pieceIndex);

  // ---- Amount entry ----
  // Answers the pad's request for an amount, or activates amount entry and
  // keeps the amount until the pad asks. True when a command went out;
  // every refusal is reported 0.03 s later.
  bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                 const std::string& currencyCode, int transactionType, const platform::Value& currencyCharacters);
  void cancelSetAmount();
  bool validateNumberForSetAmount(const std::string& number, int currencyCode);
  static Bytes getCommandPart_CurrencyCode(const std::string& currencyCode);
  static Bytes getCommandPart_NumOfDecimalPlace(const std::string& currencyCode);
  // The count byte and the glyph of each character; empty for no list;
  // nothing after reporting a refused list.
  std::optional<Bytes> getCommandPart_CurrencyCharacter(const platform::Value& currencyCharacters);
  // The amount in minor units as 12 digits (more when it is too large).
  static std::string appendLeadingZeroForSetAmount(double amount, int currencyCode);
  // The glyph of a currency character 126-163 as 32 hex digits, else
  // "NotFound".
  static std::string getCurrencyCharacterHexString(int currencyCharacter);
  void performSelector_onErrorForSetAmount();
  void triggerCallback_onErrorForSetAmount();
  void performSelector_onDireRuz0RequestConfirmAmount();
  void triggerCallback_onDireRuz0RequestConfirmAmount();

  // ---- Amount typed on the pad ----
  // {"amountInputType": 5, 6 or 7, "currencyCode", "currencyCharacters"}.
  void enableInputAmount(const platform::Value& dict);
  void enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters);
  void disableInputAmount();

  // ---- Printing ----
  void startPrinting(int numOfReceipt, int printNextDataTimeout, int noPaperTimeout);
  void sendPrinterData(const Bytes& receipt);
  void sendCommand_sendPrinterData(int chunkIndex);

  // ---- Bluetooth ----
  void scanBTv4(const std::vector<std::string>& names, int scanTimeout);
  void scanBTv4(const std::vector<std::string>& names);
  void stopScanBTv4();
  void connectBTv4withUUID(const std::optional<std::string>& uuid, int connectTimeout);
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral);
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout);
  void disconnectBTv4();
  static std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral);
  // Classic Bluetooth is never started from this core.
  void scanBTv2(const std::vector<std::string>& /*names*/, const std::vector<std::string>& /*protocolStringArray*/) {}
  void startBTv2(const std::vector<std::string>& /*names*/, const std::vector<std::string>& /*protocolStringArray*/) {}
  void connectBTv2(const std::string& /*accessory*/) {}
  void stopBTv2() {}
  void stopScanBTv2() { stopBTv2(); }
  void disconnectBTv2() { stopBTv2(); }
  void sendStartUpCommand();
  void reconnectBTv4();
  void resetConnectingFlagAndSelectorBTv4();
  void stopScanAndClearFoundPeripheralsBTv4();
  void stopBTv2AfterPowerDownCmd();
  // Asks the pad for its firmware's command format (not used by the core).
  void getFirmwareCommandFormatInfo();

  // ---- Replies ----
  // One frame of the pad, on the send-and-decode thread: named,
  // acknowledged, filtered for repeats, joined from pieces, handled.
  void DireRuz0DecodeCommandData(const Bytes& data);
  // A reply in the mapping-byte layout (the firmware answer).
  void decodeMappingByteCommandFormatData(const std::string& commandName, const Bytes& data);
  // Timers stopped, state 28, both connected callbacks.
  void triggerCallback_onDireRuz0BTv4Connected();
  std::string getSessionToken() const { return "0493E7C1A6"; }
  // Builds five TLV items, converts them to a dictionary and back; true
  // when the round trip gives the same items.
  bool testTlvDecode() const;
  // The deferred reports: each cancels a pending one of its kind first.
  void performSelector_onReturnDeviceInfo(double delay);
  void performSelector_onReturnTransactionResult(double delay);
  void performSelector_onReturnEncryptDataResult(double delay);
  void performSelector_onRequestVerifyID();

  // ---- Split replies and small services ----
  // {"separatedData", "totalPacket", "currPacket"} of one piece: true when
  // the reply is whole (or was never split).
  bool isReceivedAllSeparatedDataCommand(const platform::Value& fields);
  std::string getCommandConcatenatedDataString() const;
  std::optional<std::vector<std::string>> getCommandSeparatedDataArray() const;
  static std::vector<std::string> substringWithHexString(std::string_view hex, const std::vector<int>& dataLengthArray);
  // The pad's own table: 21 voltages in steps of 5 per cent.
  static std::string batteryVoltageToPercentage(std::string_view voltageText);
  // The first byte of tag 9F34 of a TLV text; -1 without it.
  static int checkPaperSignatureRequired(std::string_view tlv);
  // Local time as "mm:ss.SSS".
  static std::string getCurrentTimeString();

  // ---- GA_GenericAudioControllerDelegate ----
  bool implements(GA_GenericAudioControllerDelegate::Callback callback) const override;
  void onEvent(int eventCode) override;
  void onAudioStateChange(int audioState) override;
  void onDataReceived(std::uint8_t cmdID, const Bytes& data, std::uint8_t cResendByte) override;
  using GA_GenericAudioControllerDelegate::onDataReceived;
  void onDevicePlugged() override;
  void onDeviceUnplugged() override;
  void onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& dict) override;
  void onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) override;
  void onBTv4DeviceConnected() override;
  void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& dict) override;
  void onBTv4ScanTimeout(const GA_PeripheralList& peripherals, const std::vector<int>& RSSI) override;
  void onBTv4Error(int code) override;
  void onBTv4WillRestoreState(const platform::Value& dict) override;
  void onBTv4DidUpdateState(int state) override;
  void onBTv4ReceivedRSSI(int rssi) override;
  void onBTv2DeviceConnected() override;
  void onBTv2DeviceDisconnected() override;
  void onBTv2DeviceListRefresh(const platform::Value& names, const platform::Value& foundDevices) override;
  void onBTv2ScanTimeout(const platform::Value& names, const platform::Value& foundDevices) override;
  void onBTv2Error(int code) override;

 private:
  DireRuz0Controller();
  static std::shared_ptr<GA_GenericAudioController> hub();
  static std::shared_ptr<DireRuz0_CmdTempData> record();

  // Posts a callback to the main queue; it is made when it runs, if the
  // delegate then implements it.
  void post(Callback callback, std::function<void(DireRuz0ControllerDelegate&)> call);
  void reportError(int errorType, const std::string& message);
  // Runs `work` on a worker thread's loop (waiting for it or not).
  void onThread(const std::shared_ptr<platform::RunLoop>& loop, std::function<void(DireRuz0Controller&)> work,
                bool wait);
  // Runs `work` after `delay` on the calling thread's loop, cancelling a
  // pending request of the same selector first.
  // Work after `delay` (the earlier one of the selector cancelled): a step,
  // held as work under way until it has run (in the words `heldAs`, if
  // given), unless the delay is marked a time-out (platform::Delay).
  void performLater(std::string_view selector, platform::Delay delay,
                    std::function<void(DireRuz0Controller&)> work, std::string heldAs = {});
  // What a delayed delegate call is held as.
  static constexpr const char* kPassingAnswerOn =
      "the PIN pad's controller passes its pad's answer on";
  // Takes the request in one step, before anything leaves: the core is
  // marked waiting (printing for the print's commands) and the request is
  // what it waits for. While the core waits for the pad's answer to another
  // request, only the steps of that exchange go on (the print's receipt
  // data while it prints; the answers to the pad's own questions while a
  // transaction waits); any other request is refused by name (error 52,
  // naming both) and nothing changes. A firmware answer awaited after the
  // hand-over is no request: a new one takes its place; nor does anything
  // wait before the link's own commands (start-up, firmware query).
  bool takeCommand(const std::string& commandName);
  // What the pad waits for before a request may go, in the tester's words,
  // or ""; `printing` tells whether a print holds it (under requestMutex_).
  std::string waitingLocked(bool& printing) const;
  // takeCommand's decision for `commandName` named `title`: the refusal,
  // or, once taken, the token that lets this take go unless it is sent.
  ReaderTake claim(std::string_view commandName, const std::string& title);
  // The take numbered `taken`, its command not stored (its arguments were
  // refused, or its token went unsent): the core is back where it was
  // before taking it. A later take is not this one's to let go.
  void releaseUnsentRequest(std::uint64_t taken);
  // Stores the command and sends it (no checks).
  void submit(const std::string& commandName, Bytes data);
  // The command's checks passed: store it and send it.
  bool checkAndSubmit(const std::string& commandName, Bytes data, bool clearHistory);
  // A refused argument: state 28 first when asked, then the error.
  void refuse(int errorType, const std::string& message, bool idle);
  // Starts a reply timer of `seconds` without resend.
  void startReplyTimer(double seconds);
  // Hands the timer record to the timer thread to start its timer.
  void postTimerStart();
  // Reports an error of the amount entry 0.03 s later.
  void failSetAmount(int errorType, const std::string& message, bool idle);
  void sendGeneratedCommand(bool isResend);
  // The amount command's data layout for the currency characters.
  bool isModeBTv4() const { return communicationMode() == kModeBTv4; }

  // Reply handlers.
  void handleAcknowledgement(const Bytes& data, const std::string& sentName);
  void handleAcceptedAcknowledgement(const std::string& sentName);
  void handleCommandNotAvailable(const Bytes& data, const std::string& sentName);
  bool collectPiece(std::uint8_t cmdID, const std::string& receivedName, const Bytes& data, std::string& replyText);
  void handleCompleteReply(std::uint8_t cmdID, std::string replyText);
  void handleCheckCardResult(const std::string& replyText);
  void handleApplicationListEntry(const std::string& replyText);
  void reportSwipedCard(int result, const Bytes& packet);
  void handleSingleReply(std::uint8_t cmdID, const std::string& receivedName, const Bytes& data,
                         const std::string& sentName);
  void handleTransactionResult(const Bytes& data);
  void handleAmountRequest(const Bytes& data);
  void handlePinEntryResult(std::uint8_t cmdID, const Bytes& data);
  void handleDisplayMessage(const Bytes& data);
  void handleDeviceInfo(const Bytes& data);
  void handleEncryptedData(const Bytes& data);
  void handleKeyInjection(const Bytes& data, const std::string& sentName);
  void handlePhoneNumber(const Bytes& data);
  void handleAmountFromPad(const Bytes& data);
  void handleReceiptRequest(const Bytes& data);
  void handlePrinterStatus(const Bytes& data);
  void handleTerminalSetting(std::uint8_t cmdID, const Bytes& data);
  void handleStartUpReply();
  // A reply too short for what its handler reads.
  void reportShortReply(std::uint8_t cmdID);
  // The amount text of 12 digits with the point m digits from the right,
  // reformatted for m of 1 to 3; nothing for a currency without minor unit.
  static std::optional<std::string> amountText(const std::string& digits, int minorUnit);

  // The reply tables both layouts share: the transaction result of a
  // result code (0 for an unknown one; code 20, the card removed, is known
  // in the one-byte layout only), the terminal-setting status of a read or
  // update, the phone-entry result.
  static int transactionResultOf(int code, bool isOneByteLayout);
  static int terminalSettingStatusOf(bool isRead, std::uint8_t status);
  static int phoneEntryResultOf(std::uint8_t status);
  // The pad asked for the amount: the preset amount went out, the delegate
  // is to be asked, or the request was reported before; the confirm-amount
  // request follows when the amount command is the current one.
  enum class AmountRequest { Sent, Ask, AlreadyAsked };
  void finishAmountRequest(AmountRequest request);
  // The "status" field of a mapping-byte reply; reported when missing.
  std::optional<int> mappingStatus(const platform::Value& reply, const std::string& commandName);

  // Mapping-byte handlers.
  void decodeMappingDeviceInfo(const Bytes& data);
  void decodeMappingAmountRequest();
  void decodeMappingAmountFromPad(const std::string& commandName, const Bytes& data);
  void decodeMappingTerminalSetting(const std::string& commandName, const Bytes& data);
  void decodeMappingCheckCard(const std::string& commandName, const Bytes& data);
  void decodeMappingApplicationList(const Bytes& data);
  void decodeMappingJoinedReply(const std::string& commandName, const Bytes& data);

  // Bluetooth helpers.
  bool passesModeCheck();
  void dropToNoLink();
  void scheduleReconnect();
  void resetAndStopConnecting();

  // The request taken last (its words and its count, which a reset moves
  // on too), whether its command is still to be stored, and the state
  // before it was taken.
  // Recursive: a state set under it tells those waiting for the core,
  // who ask what it waits for.
  mutable std::recursive_mutex requestMutex_;
  std::string waitingWords_;
  std::uint64_t requestCount_ = 0;
  // Each take is numbered; the take whose command is still to be stored,
  // or 0.
  UnsentRequest unsent_;
  int stateBeforeTaking_ = kStateIdle;
  // The take of the operation under way (main thread): stored with its
  // command, or let go when an argument is refused.
  ReaderRequestToken operationTake_;

  std::atomic<int> setAmountErrorType_{45};
  std::atomic<bool> awaitingFirmwareAnswer_{false};
  // From Start Printing sent until the pad ends the print (or the core is
  // reset): the print is one exchange, and between its receipts nothing but
  // the receipt data goes to the pad.
  std::atomic<bool> printOperation_{false};
  // Timer starts handed to the timer thread, and how many of them a stop
  // that ran there has covered.
  std::atomic<std::uint64_t> timerStartsPosted_{0};
  std::atomic<std::uint64_t> timerStartsStopped_{0};
};
