// The reader facade's adapter for the Tavro audio-jack readers: type 1
// (plain key serial number, card data "FF00" with the PIN asked on the
// phone), type 2 (extended key serial number, card data "FE00" with the PIN
// taken on the reader) and type 3 (type 2's reader whose hardware serial
// number has 0x17 as its third byte: "FD00", and it prints). It drives vcom
// and hears it as its listener.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/facade/audio_base_manager.h"
#include "readers/second_vendor/audio/dozuzuz_state_changed_listener.h"
#include "readers/second_vendor/audio/tavro_hex.h"

class vcom;

class AudioTavro : public AudioBaseManager, public DOzuzuzStateChangedListener {
 public:
  // The one instance; made on first use with initTavro.
  static std::shared_ptr<AudioTavro> sharedAudioPosInstance();
  AudioTavro();
  // vcom's instance, this adapter as its listener, and vcom open.
  void initTavro();

  // ---- The adapter contract (the managers call them on the main thread) ----
  void setListener(std::weak_ptr<NVPOSDelegate> listener) override;
  void getKsn() override;
  void getExtKsn() override;
  void getCardNo() override;
  void getCardData() override;
  void stopSwipe() override;
  // The lines in that many copies; a failure shows the alert
  // "打印机出错，无法打印".
  void print(const std::vector<std::string>& lines, int pCnt) override;

  // ---- The bodies of the contract's operations ----
  // Type 1: the plain key serial number read.
  void getKsn_() override;
  // Types 2 and 3: the extended read; the reply tells them apart.
  void getExtKsn_();
  void getCardNo_();
  // For the current order: the order number, its log number and, on types
  // 2 and 3, the amount go to the reader.
  void getCardData_();
  void stopSwipe_();

  // Each character's code as two upper-case hex digits; none for none.
  static std::optional<std::string> stringToHexString(const std::optional<std::string>& text);
  static std::string bin2hex(tavro::ByteView bytes, int len);

  bool isGetCardNo() const { return isGetCardNo_.load(); }

  // ---- DOzuzuzStateChangedListener ----
  void onDevicePlugged() override {}
  void onDeviceUnPlugged() override {}
  void onWaitingForDevice() override {}
  void onNoDeviceDetected() override {}
  void onWaitingForCardSwipe() override;
  void onWaitingForCardSwipeForVemsa() override;
  void secondReturnDataFromVemsa() override {}
  void onCardSwipeDetected() override {}
  void onDecodingStart() override {}
  void onICcardInput() override {}
  void onError(int code, const std::string& ErrorMessage) override;
  void onDeviceReady() override {}
  void onInterrupted() override {}
  void onTimeout() override;
  void onGetKsnCompleted(const std::string& ksn) override;
  void onGetKsnAndVersionCompleted(const std::vector<std::string>&) override {}
  void onDecodeCompleted(const std::string& formatID, const std::string& andKsn, const std::string& andencTracks,
                         int andTrack1Length, int andTrack2Length, int andTrack3Length,
                         const std::string& andRandomNumber, const std::string& andCardNumber,
                         const std::string& andPAN, const std::string& andExpiryDate,
                         const std::string& andCardHolderName, const std::string& andMac,
                         const std::string& andQTPlayReadBuf, int cardType, const std::string& cardserial,
                         const std::string& emvDataInfo, const std::string& cvmData) override;
  void onDecodeDrror(int) override {}
  void dataArrive(const TavroResult* result, int Status) override;
  void onMicInOut(int) override {}
  void EmvOperationWaitiing() override {}
  void onDeviceKind(int) override {}
  void onLoadParam(const std::string&) override {}
  void onICResponse(int, const std::string&, const std::string&) override {}

 protected:
  // Detaching: the read's kind is forgotten at once; on the main thread,
  // where commands and their timers run, vcom is left without a listener
  // and its command given up: no timer, no playback, no capture.
  void detachAtOnce() override;
  void detachOnMain() override;

 private:
  std::shared_ptr<vcom> link() const;
  // The reply record (`kind` its class and sub-command as hex).
  void replyArrived(const TavroResult& result, const std::string& kind);

  std::atomic<bool> isGetCardNo_{false};
};

// Registers the one AudioTavro as the adapter of reader types 1, 2 and 3.
void registerTavroAudioAdapter();
