// The protocol controller of the first vendor's audio-jack magnetic-stripe
// swiper. It drives the link-layer hub as its client with client code 0:
// it registers as the hub's delegate, hands it the command table, sends
// one command at a time as tones and C04 (or generic) frames, watches each
// command with a time-out, and turns the hub's events and frames into the
// callbacks of DOzuzuzControllerDelegate.
//
// It works on the main thread: requests are called there, the hub's
// reports that arrive elsewhere are handed over to it, waits are delayed
// tasks of the main run loop, and every delegate callback is posted to the
// main run loop (it runs after the current call, in posting order).
//
// States: 0 idle, 1 waiting for the reader, 2 recording (waiting for a
// card or PIN), 3 decoding. A command may be sent only in state 0 (a PIN
// key location in any state); each command ends with a stop, which resets
// the wait and the command record and enters state 0.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/condition.h"
#include "platform/foundation/value.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/swiper/dozuzuz_cmd_temp_data.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller_delegate.h"
#include "readers/first_vendor/link/swiper/dozuzuz_format_protocol.h"

class DOzuzuzController : public GA_GenericAudioControllerDelegate,
                          public std::enable_shared_from_this<DOzuzuzController> {
 public:
  using Bytes = platform::bytes::Bytes;

  enum State : int { kStateIdle = 0, kStateWaitingForDevice = 1, kStateRecording = 2, kStateDecoding = 3 };

  // The one controller, made on first use: it registers with the hub and
  // with the application's notifications.
  static std::shared_ptr<DOzuzuzController> sharedController();
  // The controller if it exists (nothing is made).
  static std::shared_ptr<DOzuzuzController> existingController();
  ~DOzuzuzController() override;
  DOzuzuzController(const DOzuzuzController&) = delete;
  DOzuzuzController& operator=(const DOzuzuzController&) = delete;

  // ---- Creation and registration ----
  // Clears the flags, makes the command table, command record and PIN-entry
  // card data when missing, state 0, then updateAudioSetting.
  void initAllObject();
  // Takes the hub: its delegate, plug reports, client code 0 and the
  // command table. Runs at creation and before every command.
  void updateAudioSetting();
  std::shared_ptr<DOzuzuzControllerDelegate> delegate() const;
  // Nothing detaches the hub's delegate; a delegate after a release
  // rebuilds everything first.
  void setDelegate(std::weak_ptr<DOzuzuzControllerDelegate> delegate);
  // Once: the delayed work cancelled, the hub stopped, detached and
  // released, the command table and records dropped, state 0.
  void releaseAudioResource();
  bool isReleasedAudioResource() const { return isReleasedAudioResource_; }

  // ---- Audio and device ----
  void startAudio();
  void stopAudio();
  bool isDevicePresent();
  bool detectDeviceChange() const { return detectDeviceChange_; }
  void setDetectDeviceChange(bool detect);
  // Does nothing.
  void WillResignActiveNotification() {}
  // With a delegate: the hub's audio is started again (the next
  // audio-stopped event is swallowed).
  void WillEnterForegroundNotification();

  // ---- Versions ----
  std::string getApiVersion() const { return "2.20.1"; }
  std::string getApiBuildNumber() const;
  // The version dictionaries of the vendor's integrated interface, by
  // controller name. The EMV library answers them for every controller once
  // it has installed its queries; until then the swiper answers with its
  // own entry, {"DOzuzuz": version}.
  platform::Value getIntegratedApiVersion() const;
  platform::Value getIntegratedApiBuildNumber() const;
  using IntegratedApiQuery = platform::Value (*)();
  static void setIntegratedApiQueries(IntegratedApiQuery version, IntegratedApiQuery buildNumber);

  // ---- States ----
  int getDOzuzuzControllerState() const { return objDOzuzuzControllerState_; }
  int getDOzuzuzState() const { return objDOzuzuzControllerState_; }
  // The state, and what it holds in the register: waiting for the
  // device's answer is work under way; recording, a wait for the card
  // swiped (or the PIN keyed) on the swiper.
  void updateControllerState(int state);
  static std::string getControllerStateString(int state);

  // ---- Requests ----
  void getDOzuzuzKsn();
  void getFirmwareVersion();
  void getBatteryVoltage();
  // The firmware request as a silent presence probe.
  void isDeviceHere();
  // Swipe (0x07) without working keys.
  void startDOzuzuz();
  void startDOzuzuz(int numOfKeys, const std::vector<std::string>& encWorkingKeys,
                    const std::vector<std::string>& kcvOfWorkingKeys);
  void startDOzuzuzWithRandomNumber(const std::string& randomNumber);
  // Swipe (0x1C) with a random number and data.
  void startDOzuzuz(const std::string& randomNumber, const std::string& dataInHex);
  // Swipe, then PIN on the reader (the two tones).
  void startDOzuzuzWithPinEntry();
  void startDOzuzuzWithPinEntry(int numOfKeys, int keyLength, const std::vector<std::string>& encWorkingKeys,
                                const std::vector<std::string>& kcvOfWorkingKeys);
  // Swipe (0x1E) with an amount ("12.34").
  void startDOzuzuz(const std::string& amount, int numOfKeys, int keyLength,
                    const std::vector<std::string>& encWorkingKeys,
                    const std::vector<std::string>& kcvOfWorkingKeys);
  void startPINEntry();
  void startPINEntry(int mode);
  void sendPINKeyLocation(int position);
  void setMasterKey(const std::string& key, int masterKeyLength);
  void setMasterKey(int numOfKeys, int keyLength, const std::vector<std::string>& encWorkingKeys,
                    const std::vector<std::string>& kcvOfWorkingKeys);
  void setKey(int value);
  void exchangeAPDU(const std::string& apdu);
  // Entries: key to [key index, date-time field, APDU] (hex texts).
  void batchExchangeAPDU(const platform::Value& dataDict);
  void encryptData(const std::string& data);
  void encryptData(const std::string& data, const std::string& randomNumber);
  void encryptDataWithSettings(const platform::Value& settings);
  // Tag bytes, length (one byte; 81 and one byte; 82 and two bytes), value.
  static Bytes getGenericCommandTlv(const std::string& tagHex, const std::string& dataHex);
  void sendOneCommandFromBatch(const std::string& cmdName);

  // ---- Stopping ----
  // Stops a running command; onInterrupted when one ran.
  void stopDOzuzuz();
  // The same 0.1 s later (an earlier delayed stop cancelled).
  void performSelector_stopDOzuzuz();
  // The end of a command: the wait, the delayed work and the record reset,
  // state 0.
  void stopDOzuzuzBySystem();
  void ResetTimerAndResetTempData();
  void cancelAllCallbackSelector();

  // ---- Blocking requests (any thread; see getBlockModeResultString) ----
  std::string getDOzuzuzKsn_BlockMode();
  std::string getFirmwareVersion_BlockMode();
  std::string getBatteryVoltage_BlockMode();
  // 0 key serial number, 1 firmware, 2 battery: the request's result text,
  // or "" when it failed, was refused or timed out. On the main thread the
  // main run loop runs while it waits; on another thread the request is
  // sent from the main thread and the caller waits for its result.
  std::string getBlockModeResultString(int selector);
  bool isBlockModeInProgress();

  // ---- Others ----
  std::vector<std::string> getUnimplementedCallbackName() const;
  void printDebugMessage(const std::string& /*message*/) const {}
  void triggerCallback_TimePassed() const {}
  void triggerCallback_onTimePassed_WaitingCmdResult() const {}
  void getPinPadMappingFromVoVOD() const {}
  void getEPBFromVoVOD(const std::string& /*randInHex*/) const {}
  // The position of `text` in `originalString`, or -1.
  static int indexOf(const std::string& text, const std::string& originalString);

  // ---- The command machinery ----
  // The check before every command: rebuilds after a release, refuses
  // without microphone permission (-16), during a blocking request, or
  // while another command runs (onIllegalStateError); otherwise takes the
  // command as pending.
  bool isPassedCheckingBeforeSendCommand(const std::string& cmdName);
  // The wait that follows a transmission, by the pending command.
  void handleWaitingForResultCmd();
  void Timer_StartTimerWithMaxResendCount(int maxResendCount, double maxSecondToWait);
  void Timer_CheckAndNotifyTimeout(const platform::Value& record);
  bool Timer_isTimeout(const platform::Value& record);
  void Timer_StopTimer();
  void handleTimeout();
  void restartAudioAfterTimeout();
  // The table name of a one-byte command ID: tone entries (above 0xFF)
  // never match; of names sharing an ID the first in name order answers;
  // "" when none has it.
  std::string getCmdNameByCmdID(int cmdID) const;
  // Stops, then onError with the code and message.
  void triggerCallback_onError(int code, const std::string& message);
  // A reply frame of the reader.
  void DecodeCommandData(std::uint8_t cmdID, const Bytes& data, const platform::Value& cmdDataDict);
  // A card packet.
  void decodeCardDataForDifferentFormatID(std::uint8_t formatID, const Bytes& packet);

  // ---- Fields ----
  int alreadyResentCmdCount() const { return alreadyResentCmdCount_; }
  bool isWaitingKeyPinAck() const { return isWaitingKeyPinAck_; }
  bool isJustStoppedAudioBeforeEnterForeground() const { return isJustStoppedAudioBeforeEnterForeground_; }
  std::shared_ptr<DOzuzuz_CmdTempData> objCmdTempData() const { return objCmdTempData_; }
  std::shared_ptr<DOzuzuz_FormatProtocol> objFormatProtocol() const { return objFormatProtocol_; }
  std::optional<platform::Value> cardDataDictForPinEntry() const { return cardDataDictForPinEntry_; }
  bool isAcceptAsciiAsRandomNumberInput() const { return isAcceptAsciiAsRandomNumberInput_; }
  bool isEnableTrackLengthDecodeError() const { return isEnableTrackLengthDecodeError_; }
  bool isConvertTrack3_255To0() const { return isConvertTrack3_255To0_; }
  bool isEnabledApduCmd() const { return isEnabledApduCmd_; }
  bool isUseCmd0x1DForBasicStartDOzuzuz() const { return isUseCmd0x1DForBasicStartDOzuzuz_; }

  // ---- GA_GenericAudioControllerDelegate ----
  bool implements(GA_GenericAudioControllerDelegate::Callback callback) const override;
  void onEvent(int eventCode) override;
  void onAudioStateChange(int audioState) override;
  void onDataReceived(std::uint8_t cmdID, const Bytes& data, const platform::Value& cmdDataDict) override;
  void onDevicePlugged() override;
  void onDeviceUnplugged() override;

 private:
  DOzuzuzController() = default;
  void init();
  static std::shared_ptr<GA_GenericAudioController> hub();
  // Posts the callback to the main run loop; it reaches the delegate of
  // that moment, when it implements it.
  void post(DOzuzuzControllerDelegate::Callback callback,
            std::function<void(DOzuzuzControllerDelegate&)> call);
  void postError(int code, const std::string& message);
  // Runs the hub's report on the main thread (at once when there).
  void onMain(std::function<void(DOzuzuzController&)> work);
  std::string pendingName() const;
  int tableValue(const std::string& name) const;
  bool isSwipeCommand(const std::string& name) const;
  // The transmissions: a 1000 Hz prefix tone of 0.2 s and the frame; the
  // same in a command format; the frame alone; two tones.
  void sendToneAndCommand(const std::string& name, const Bytes& payload);
  void sendToneAndCommand(const std::string& name, const Bytes& payload, int commandFormat);
  void sendCommandOnly(const std::string& name, const Bytes& payload);
  void sendTwoTones(const std::string& name);
  // The payload part of the working keys (usage byte, key, check value).
  static Bytes workingKeyEntries(int numOfKeys, const std::vector<std::string>& keys,
                                 const std::vector<std::string>& kcvs);
  static bool workingKeyCountsFit(int numOfKeys, const std::vector<std::string>& keys,
                                  const std::vector<std::string>& kcvs);
  // The amount's four bytes, or the input error's text.
  static std::optional<Bytes> amountBytes(const std::string& amount, std::string& error);
  // The payload of encryptDataWithSettings, or the input error's text.
  std::optional<Bytes> encryptionSettingsPayload(const platform::Value& settings, std::string& error) const;
  // The payload of the working keys of setMasterKey, or the input error.
  static std::optional<Bytes> masterKeyPayload(int numOfKeys, int keyLength, const std::vector<std::string>& keys,
                                               const std::vector<std::string>& kcvs, std::string& error);

  // Reply decoding.
  void decodeEncryptionReply(const Bytes& data);
  void decodeBatchReply(const Bytes& data);
  void decodeGenericReply(const Bytes& data, const platform::Value& cmdDataDict);
  void decodeFirmwareReply(const Bytes& data);
  void decodeKsnReply(const Bytes& data);
  void decodeBatteryReply(const Bytes& data);
  void decodeAcknowledgement(const Bytes& data);
  void decodePinKeyResponse(const Bytes& data);
  void decodePinBlock(const Bytes& data);
  void decodeSwipeError(const std::string& received);
  // A blocking request's result: stored for the waiting request.
  void deliverBlockingResult(const std::string& text);
  // The decode error after a stop.
  void stopWithDecodeError(int result);

  // Card decoding.
  void decodeTrackDataCard(std::uint8_t formatID, const Bytes& packet);
  std::optional<platform::Value> parseFormat61Message(const std::string& finalMessage);
  void decodeTableCard(std::uint8_t formatID, const Bytes& packet);
  void handOverCardData(platform::Value dict, bool hasPinEntryFlag, const std::string& pinEntryFlag);

  // Blocking requests.
  bool beginBlockingRequest(int selector);
  void waitForBlockingResult(const std::shared_ptr<DOzuzuz_CmdTempData>& record);
  std::string endBlockingRequest();

  std::weak_ptr<DOzuzuzControllerDelegate> delegate_;
  bool detectDeviceChange_ = false;
  bool isReleasedAudioResource_ = false;
  int objDOzuzuzControllerState_ = kStateIdle;
  std::mutex workMutex_;
  platform::Work answerWait_;
  platform::Work personWait_;
  int alreadyResentCmdCount_ = 0;
  std::shared_ptr<DOzuzuz_FormatProtocol> objFormatProtocol_;
  DOzuzuzCmdSetDict cmdSetDict_;
  std::optional<platform::Value> cardDataDictForPinEntry_;
  std::shared_ptr<DOzuzuz_CmdTempData> objCmdTempData_;
  bool isAcceptAsciiAsRandomNumberInput_ = false;
  bool isEnableTrackLengthDecodeError_ = false;
  bool isClient_Dozized_ = false;
  bool isClient_VidAdOve_ = false;
  bool isClient_Davoru_ = false;
  bool isClient_ZevAda_ = false;
  bool isClient_RuruzUduz_ = false;
  bool isClient_Tivox_ = false;
  bool isConvertTrack3_255To0_ = true;
  bool isEnabledApduCmd_ = true;
  bool isUseCmd0x1DForBasicStartDOzuzuz_ = false;
  bool isWaitingKeyPinAck_ = false;
  bool isJustStoppedAudioBeforeEnterForeground_ = false;
  bool observingApplication_ = false;
  // A blocking request waiting on another thread is woken here.
  platform::Condition blocking_;
};
