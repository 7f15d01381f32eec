// The protocol core of the first vendor's old audio-jack EMV readers: the
// one-byte command protocol in C05 frames of the link-layer hub (client
// code 4). The unified EMV controller hands such a reader to it after Init
// and is its delegate; every report reaches the delegate on the main queue
// as a global value (GlobalEmvEnum) and, for failures, a text beginning
// with the error type's name.
//
// Threads: operations come from the caller's thread (the main thread);
// the hub reports frames, events and plugs on its own threads; the core's
// timer thread runs the reply timers, resends and audio restarts, and its
// send-and-decode thread generates commands and acknowledgements and
// decodes frames one at a time. A delayed call runs on the thread that
// scheduled it and is cancelled there. The transient state lives in the
// locked record RezUzova0_CmdTempData; the core's own fields are atomic or
// locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/first_vendor/emv/global/reader_turn.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_cmd_temp_data.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller_delegate.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_format_protocol.h"
#include "readers/first_vendor/legacy/legacy_core.h"

class RezUzova0Controller : public LegacyCoreBase<RezUzova0ControllerDelegate>,
                            public ReaderTurn,
                            public std::enable_shared_from_this<RezUzova0Controller> {
 public:
  using Bytes = platform::bytes::Bytes;
  using Callback = RezUzova0ControllerDelegate::Callback;

  static constexpr int kClientCode = 4;
  // Controller states (global values).
  static constexpr int kStateStopped = 27;
  static constexpr int kStateIdle = 28;
  static constexpr int kStateWaitingForResponse = 29;
  // The text of a FID 61 record whose length or check byte is wrong.
  static constexpr const char* kInvalidFID61 = "Invalid FID 61 checksum";

  // ==== Life, audio and events ====

  // The core, made once: its two worker threads run and it watches the
  // application resigning and coming back; it leaves the hub to whoever
  // holds it. State 27.
  static std::shared_ptr<RezUzova0Controller> sharedController();
  ~RezUzova0Controller() override;

  // Device-change reports on, resources not released, the observers, the
  // command table, and the claim on the hub (updateAudioSetting).
  void initAllObject();
  // With no delegate the hub's delegate is cleared; with one, the core is
  // set up again first when the hub has released its audio resources.
  void setDelegate(std::weak_ptr<RezUzova0ControllerDelegate> delegate);
  // Once: observers removed, pending delayed calls cancelled, the hub
  // stopped, the command table dropped, state 27. The threads keep running.
  void releaseAudioResource();
  void releaseRezUzova0Controller();

  bool startGA_GenericAudioController();
  void stopGA_GenericAudioController();
  // Sets the core up again when released; NO (state 27) when the hub
  // refuses; else state 28 unless a command is awaited (29).
  bool startAudio();
  // The hub stops (its audio-stopped event resets the record); state 27.
  void stopAudio();
  bool isDevicePresent() const;
  bool isAllowMicrophoneUsage() const;

  int getRezUzova0ControllerState() const { return getControllerState(); }
  int getRezUzovaState() const { return getControllerState(); }
  void updateControllerState(int state) {
    if (state == kStateStopped) endNextFrame();
    setControllerState(state);
    mayBeFree();
  }
  // Takes a request named `words` (in the tester's words) for the reader:
  // unless one waits for the reader's answer, the core waits for this
  // one's from now on and its token is answered; else the refusal naming
  // what waits ("Start EMV waits for the reader's answer"), and nothing
  // changes. The token lets the request go unless it is sent.
  ReaderTake takeRequest(const std::string& words) override;
  // What the core waits for, in the tester's words, or "" when free.
  std::string waitsFor() override;
  // "AudioStopped", "Idle", "WaitingForResponse", else "Uncatched State".
  static std::string getControllerStateString(int state);

  // Delayed calls cancelled, timers stopped on both threads, the per-command
  // state cleared, the hub's history cleared, state 28.
  void ResetTimerAndResetTempData();
  void ResetTimerAndResetTempData_WithoutCancelPerformSelector();
  // The reset above, the preset amount dropped, and the unified controller
  // asked to reset itself.
  void resetRezUzova0Controller();

  std::string getApiVersion() const { return ""; }
  // engine.decoder.hub.1114.T1
  std::string getApiBuildNumber() const;
  platform::Value getIntegratedApiVersion() const;
  platform::Value getIntegratedApiBuildNumber() const;

  // Seconds for a delay code, by the data rate the reader answered at last
  // (7350 or anything else).
  static double getDelayByReceivedFrequency(int receivedFrequency, int delayCode);

  // Plain accessors.
  bool detectDeviceChange() const { return detectDeviceChange_.load(); }
  void setDetectDeviceChange(bool detect) { detectDeviceChange_.store(detect); }
  std::shared_ptr<GA_GenericAudioControllerDelegate> GA_GenericAudioControllerDelegate() const;
  void setGA_GenericAudioControllerDelegate(std::weak_ptr<::GA_GenericAudioControllerDelegate> delegate);
  std::shared_ptr<RezUzova0_FormatProtocol> objFormatProtocol() const;
  void setObjFormatProtocol(std::shared_ptr<RezUzova0_FormatProtocol> protocol);
  bool isReleasedAudioResource() const { return isReleasedAudioResource_.load(); }
  void setIsReleasedAudioResource(bool released) { isReleasedAudioResource_.store(released); }
  bool isKeepThreadAlive() const { return true; }
  bool isUsingGetEmvCardNumber() const { return isUsingGetEmvCardNumber_.load(); }
  std::shared_ptr<platform::RunLoop> timerThread() const { return timerThread_->runLoop(); }
  std::shared_ptr<platform::RunLoop> sendAndDecodeThread() const { return sendAndDecodeThread_->runLoop(); }

  // ---- Application background ----
  void WillResignActiveNotification();
  void WillEnterForegroundNotification();
  // On the main queue: the pending background stop cancelled and, for a
  // delay of 0 or more, scheduled again after it.
  void performSelector_stopAudioAfterPressedHome(double delay);
  // In the background with a delegate: reset, audio stopped, history
  // cleared; error 67 once when a long-running command was in it.
  void stopAudioAfterPressedHome();
  void stopAudioAfterPressedHome_WithoutBackgroundError();
  // 0x2C, 0x2D, 0x3A, 0x3B, 0x78, 0x79, 0x86, 0x87.
  static bool isTriggerBackgroundTimeoutError(int cmdID);

  // ---- The hub's delegate ----
  bool implements(::GA_GenericAudioControllerDelegate::Callback callback) const override;
  void onEvent(int eventCode) override;
  // State 2 (a frame was sent) starts the wait for its answer.
  void onAudioStateChange(int audioState) override;
  using ::GA_GenericAudioControllerDelegate::onDataReceived;
  // One valid frame: decoded on the send-and-decode thread with its own
  // command and flag bytes (nothing without a delegate).
  void onDataReceived(std::uint8_t cmdID, const Bytes& data, std::uint8_t cResendByte) override;
  void onDevicePlugged() override;
  void onDeviceUnplugged() override;
  // Forgets the reader's command format when it was this core's.
  void handleResetUnifiedDeviceInfoDict_Audio();

  // The debug sink: it keeps nothing.
  void printDebugMessage(std::string_view /*message*/) const {}

  // ==== The send engine ====

  // Audio resources, microphone permission and the command table; on YES
  // the timers are stopped and the hub claimed again. A refusal is
  // reported (68, 69, or 54 with the current command name emptied).
  bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
  // Sends the record's command (or resends it) from the send-and-decode
  // thread after its delay.
  void GenerateCommandUsingTempDataWithIsResendStatus(bool isResend);
  void GenerateCommandUsingTempDataWithDelay_NewThread();
  void GenerateCommandUsingTempDataWithDelay_isResend_NewThread();
  void GenerateCommandUsingTempDataWithDelay();
  void GenerateCommandUsingTempDataWithDelay_isResend();
  // A frame went out: a command's reply timer starts (state 29).
  void handleWaitingForResultCmd();

  void Timer_StartTimerWithMaxResendCount();
  bool Timer_isTimeout();
  void Timer_CheckAndNotifyTimeout();
  void Timer_StopTimer();
  void stopTimerInAllThread();
  void restartAudioAfterTimeout();
  // The command went unanswered: the probe's format, the presence answer
  // NO, a cancel's NO, or error 54.
  void handleTimeout();
  // Cancels the delayed calls aimed at the core on the calling thread.
  void cancelAllCallbackSelector();
  // The card wait: check-card time-out + 10 s, then the report.
  void performSelector_onWaitingForCard();

  // The acknowledgement of a received frame (data: its ID and 00).
  void GenerateAckWithDelay_NewThread(const Bytes& ackData);
  void GenerateAckWithDelay(const Bytes& ackData);
  void completeGeneratingAck();

  bool isWaitingResultCmdAndReceivedAck() const;
  // The reader repeated a frame after the host's acknowledgement.
  bool isReceivedDuplicatedCmd(const std::string& receivedCmdName) const;
  // A start of EMV (0x86 or 0x87) acknowledged by the reader.
  bool isAlreadyStartEMV() const;
  static bool isCmdSeparatedIntoPieces(std::string_view cmdName);
  // The first name with that ID, "" when none has it.
  std::string getCmdNameByCmdID(std::uint8_t cmdID) const;
  std::optional<std::uint8_t> getCmdIdByCmdName(const std::string& cmdName) const;

  // The hub's delegate, device-change reports, client code 4, the table.
  void updateAudioSetting();
  // The same without the device-change reports (the hand-over).
  void updateControllerDelegateSetting();

  // getEmvCardData, reported as a card number.
  void getEmvCardNumber();
  static int countOccurencesOfString(std::string_view text, std::string_view searchString);
  // The low 32 bits, most significant first.
  static Bytes longIntToNSData(std::int64_t value);
  // The two tag bytes, the value's length (2 bytes), the value.
  static void appendTagDataToCmdDataWithTagId(const std::uint8_t* tagId, Bytes& cmdData, std::string_view hexString);
  // Standard error appended to "console.log" in the documents folder.
  static void redirectConsoleLogToDocumentFolder();

  // ==== The decoder ====

  // One received frame, on the send-and-decode thread.
  void RezUzova0DecodeCommandData(const Bytes& data, std::uint8_t cmdID, std::uint8_t resendByte);

  // ==== Deferred reports (run on the send-and-decode thread) ====
  void performSelector_onDeviceHere();
  void performSelector_onReturnKsn();
  void performSelector_onReturnDeviceInfo();
  void performSelector_onRequestSetAmount();
  void performSelector_onRequestTerminalTime();
  void performSelector_onRequestSelectApplication();
  void performSelector_onRequestPinEntry();
  void performSelector_onRequestCheckServerConnectivity();
  void performSelector_onRequestOnlineProcess();
  void performSelector_onRequestFinalConfirm();
  void performSelector_onRequestVerifyID();
  void performSelector_onReturnCheckCardResult();
  void performSelector_onReturnTransactionResult();
  void performSelector_onReturnEncryptDataResult();

  // ==== Card and EMV transaction ====
  void getDeviceInfo();
  void isDeviceHere();
  void getKsn();
  void checkCard();
  // {checkCardTimeout (s, 120), orderID, randomNumber (hex)}
  void checkCard(const platform::Value& dict);
  void cancelCheckCard();
  void getEmvCardData();
  // {checkCardTimeout}: kept for the card wait, not sent.
  void getEmvCardData(const platform::Value& dict);
  // 33 start, 34 start with forced online.
  void startEmv(int emvOption);
  void startEmv(int emvOption, const std::string& terminalTime);
  void startEmvWithData(const platform::Value& dict);
  void selectApplication(int applicationIndex);
  void cancelSelectApplication();
  void sendPinEntryResult(const std::string& pin);
  void bypassPinEntry();
  void cancelPinEntry();
  void sendServerConnectivity(bool isConnected);
  void sendOnlineProcessResult(const std::string& tlv);
  void sendOnlineProcessResultAgain();
  // 96 gives 01, anything else 00.
  void sendReferProcessResult(int referralResult);
  void cancelReferProcess();
  void sendFinalConfirmResult(bool isConfirmed);
  void sendVerifyIDResult(bool isVerified);
  void sendTerminalTime(const std::string& terminalTime);

  // ==== APDU, contactless, encryption, terminal settings ====
  void powerOnIcc();
  void powerOffIcc();
  void sendApdu(const std::string& apdu, int apduLength);
  void sendApduWithPkcs7Padding(const std::string& apdu);
  void powerOnNfc(const std::string& data);
  void powerOffNfc();
  void nfcDataExchange(const std::string& data, int dataLength);
  void readFelicaCardData(const std::string& data);
  void encryptPin(const std::string& pin, const std::string& pan);
  void encryptData(const std::string& data);
  void sendCommand_encryptData(int pieceNumber);
  void readTerminalSetting(const std::string& tlv);
  void updateTerminalSetting(const std::string& tlv);

  // ==== Command formats, FID 61, Vovod APDUs ====
  void appendAdditionalDataByte(Bytes& cmdData, std::uint8_t mappingByte, std::string_view cmdName) const;
  bool isCurrCmdSendByNewCommandFormat() const;
  bool isSupportNewCommandFormat() const;
  bool isReceivedNewCommandFormat() const;
  void setCommandFormat(int commandFormat);
  bool isCheckedDeviceCommandFormat(const std::string& cmdName);
  void getNewDeviceInfo();
  void sendCommandAfterCheckedDeviceCommandFormat();
  // The data of a FID 61 record ("FF61", length, data, CRC-8), the text
  // itself when it is no such record, kInvalidFID61 when damaged.
  static std::string validateFormat61(const std::string& text);
  static std::optional<platform::Value> decodeFID61_EMV(const std::string& hex);
  static std::optional<platform::Value> decodeFID61_Track(const std::string& hex);
  void vovodExchangeApdu(const std::string& apdu);
  // key -> [encrypt key index, date-time field, APDU] (hex texts).
  void vovodBatchExchangeApdu(const platform::Value& batch);
  void sendOneCommandFromBatch(const std::string& cmdName);
  // The percentage of a voltage (text or number) as decimal text.
  static std::string batteryVoltageToPercentage(const platform::Value& voltage);
  // Twelve digits of the amount in the currency's minor unit.
  static std::string appendLeadingZeroForSetAmount(double amount, int currencyCode);

  // ==== Amount ====
  // YES when the amount was sent (the reader asked) or kept for later.
  bool setAmount(const platform::Value& amountDict);
  void cancelSetAmount();
  // The 15-byte amount block, or nothing after scheduling the error.
  std::optional<Bytes> getAmountCommandData(const platform::Value& amountDict);
  bool isAmountValid(const platform::Value& amountDict);
  bool validateNumberForSetAmount(const std::string& number, int currencyCode);
  void performSelector_onErrorForSetAmount();
  void triggerCallback_onErrorForSetAmount();
  // The amount given in advance ({} when none).
  platform::Value presetAmount() const;

 private:
  RezUzova0Controller();
  void init();
  // initAllObject without the claim on the hub.
  void setUpObjects();
  // The hub, made if need be; the one last used is remembered, so that the
  // core lets go of it when it ends without making another.
  std::shared_ptr<GA_GenericAudioController> hub() const;
  // No longer the shared core (the services that made it have been reset):
  // work still queued on its threads is dropped.
  bool isRetired() const;
  std::shared_ptr<RezUzova0_CmdTempData> record() const { return record_; }

  // Delayed work: on the calling thread's run loop, named for cancelling.
  // Work after `delay` on this thread's run loop: a step, held as work
  // under way until it has run (in the words `heldAs`, if given), unless
  // the delay is marked a time-out (platform::Delay).
  void performLater(std::string_view selector, platform::Delay delay,
                    std::function<void(RezUzova0Controller&)> work, std::string heldAs = {});
  void performOnThread(const std::shared_ptr<platform::RunLoop>& loop, std::function<void(RezUzova0Controller&)> work,
                       bool wait);
  // A call to the delegate, on the main queue, when it implements it.
  void notifyDelegate(Callback callback, std::function<void(RezUzova0ControllerDelegate&)> call);
  // Back to idle, then, on the main thread, the stored command result goes
  // to the delegate (when it implements the callback) and is cleared.
  void reportTempCmdResult(Callback callback,
                           std::function<void(RezUzova0ControllerDelegate&, const platform::Value&)> call);
  void reportError(int errorType, std::string message);
  // A deferred report: the pending one cancelled and scheduled again on the
  // calling (decoding) thread after the delay of the code.
  void scheduleDeferredReport(std::string_view selector, int delayCode, void (RezUzova0Controller::*report)());
  double delayFor(int delayCode) const;
  // Stores the command and sends it (no checks).
  void submitCommand(const std::string& cmdName, Bytes data);
  // A timer record with no resend, then the timer on the timer thread.
  void startResultTimer(double wait);
  // Starts the recorded timer of `wait` seconds on the timer thread.
  void armTimerThread(double wait);
  // The next check of the timer, on the timer thread.
  void scheduleTimerCheck(double delay);
  void silentBackgroundStopLater();
  void addObservers();
  void removeObservers();

  // ---- Decoder parts ----
  bool isGuardPassed(const std::string& receivedName, const std::string& currentCmd) const;
  void handleReaderAck(const Bytes& data, const std::string& currentCmd);
  void handlePieceOfMessage(const std::string& receivedName, const Bytes& data);
  void handleCompletedMessage(const std::string& receivedName, std::string message);
  void dispatchBranch(const std::string& receivedName, const Bytes& data, const std::string& currentCmd);
  void handleCheckCardResult(const Bytes& data, const std::string& currentCmd);
  void handleApplicationList(const Bytes& data, const std::string& currentCmd);
  void handleSetAmountRequest();
  void handleTerminalTimeOrConnectivity(const std::string& receivedName);
  void handleDisplayMessage(const Bytes& data);
  void handleTransactionResult(const Bytes& data);
  void handleReferral(const Bytes& data);
  void handleEmvCardData(std::string message, bool complete);
  void handleDeviceInfo(const Bytes& data);
  void handleKsn(const Bytes& data);
  void handlePowerOnIcc(const Bytes& data);
  void handleApduResult(std::string message);
  void handlePowerOnNfc(const Bytes& data, const std::string& currentCmd);
  void handleNfcDataExchange(const Bytes& data);
  void handleFelicaCardData(const Bytes& data);
  void handleEncryptPin(const Bytes& data);
  void handleEncryptData(const Bytes& data);
  void handleTerminalSetting(const std::string& receivedName, const Bytes& data);
  void handleExchangeApdu(const Bytes& data);
  // Reports a FID 61 record's data, or error 54 when it is damaged.
  void reportFID61(std::string text, Callback callback,
                   void (RezUzova0ControllerDelegate::*report)(const std::string&));
  void setAmountError(int errorType, std::string message, bool idle);

  std::shared_ptr<RezUzova0_CmdTempData> record_;
  std::unique_ptr<platform::Thread> timerThread_;
  std::unique_ptr<platform::Thread> sendAndDecodeThread_;
  std::atomic<bool> detectDeviceChange_{false};
  std::atomic<bool> isReleasedAudioResource_{false};
  std::atomic<bool> isUsingGetEmvCardNumber_{false};
  // sharedController has handed this core out.
  std::atomic<bool> handedOut_{false};
  // The timer thread may hold a timer (until a stop runs there).
  std::atomic<bool> timerThreadArmed_{false};
  // A start of the timer is on its way to the timer thread.
  std::atomic<bool> timerStartPending_{false};
  // When the pending check of the timer is due.
  std::atomic<double> timerCheckDue_{0};
  mutable std::mutex fieldsMutex_;
  std::shared_ptr<RezUzova0_FormatProtocol> objFormatProtocol_;
  std::weak_ptr<::GA_GenericAudioControllerDelegate> unusedHubDelegate_;
  mutable LegacyHubInUse hubInUse_;
  bool observingApplication_ = false;
  // The target of the acknowledgements' delayed calls.
  char ackTarget_ = 0;
  // A frame of the reader that it goes on after once acknowledged (a
  // notice during a transaction, a piece of a longer message) holds "waits
  // for its reader's next frame" in the register until the reader's next
  // frame is decoded, the core resets (its time-out included) or stops.
  void holdNextFrame();
  void endNextFrame();
  std::mutex nextFrameMutex_;
  platform::Work nextFrame_;
  // The request taken last, in the tester's words; the count of requests
  // taken, and whether the last is not sent yet.
  // Recursive: a state set under it tells those waiting for the core,
  // who ask what it waits for.
  std::recursive_mutex requestMutex_;
  std::string waitingWords_;
  UnsentRequest unsent_;
  void releaseUnsentRequest(std::uint64_t taken);
};
